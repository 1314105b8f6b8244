#pragma once
// An entry's message and contact rows. A message is stored as the visitor typed
// it; on the page its line breaks become "<br>", web and mail addresses become
// links (when the book allows links), the tags of the allowed-tag table pass
// (when the book allows HTML) and every other angle bracket shows as text. The
// same table is what posting searches for when a book does not allow HTML.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "render/geometry.h"
#include "text/output.h"

namespace vellumo {

// The tags a visitor may use, searched in this order; the first that matches
// wins. "<hr>" and "</hr>" stand twice, and "<br />" always comes after
// "<br ", which matches the same text: the order is part of what posting
// reports and what the page prints, so the table is kept as it has always been.
// The entries ending in a space open a tag whose attributes follow.
constexpr std::size_t kAllowedTagCount = 54;
inline constexpr std::array<std::string_view, kAllowedTagCount> AllowedTags = {
    "<b>",          "</b>",           //  1,  2
    "<i>",          "</i>",           //  3,  4
    "<em>",         "</em>",          //  5,  6
    "<u>",          "</u>",           //  7,  8
    "<small>",      "</small>",       //  9, 10
    "<strong>",     "</strong>",      // 11, 12
    "<p>",          "<p ",            // 13, 14
    "</p>",         "<br>",           // 15, 16
    "<br ",         "</br>",          // 17, 18
    "<a ",          "</a>",           // 19, 20
    "<hr>",         "</hr>",          // 21, 22
    "<br />",       "<center>",       // 23, 24
    "</center>",    "<img ",          // 25, 26
    "<big>",        "</big>",         // 27, 28
    "<pre>",        "</pre>",         // 29, 30
    "<font ",       "</font>",        // 31, 32
    "<ul>",         "</ul>",          // 33, 34
    "<li>",         "</li>",          // 35, 36
    "<!--",         "-->",            // 37, 38
    "<h1>",         "</h1>",          // 39, 40
    "<blockquote>", "</blockquote>",  // 41, 42
    "<span ",       "</span>",        // 43, 44
    "<sub>",        "</sub>",         // 45, 46
    "<sup>",        "</sup>",         // 47, 48
    "<hr>",         "</hr>",          // 49, 50
    "<h2>",         "</h2>",          // 51, 52
    "<h3>",         "</h3>",          // 53, 54
};

// The first entry of AllowedTags, in table order, that occurs anywhere in the
// message without regard to case, as the table spells it; empty when none does.
// Posting refuses a message holding one when the book does not allow HTML.
std::string_view FindBannedTag(std::string_view message);

// The number of links the message would show: each web or mail address the
// message row turns into a link ("http://", "https://", "ftp://",
// "mailto:", "www." and a character), counted whether or not the book lets
// such addresses become links, and, when HTML is allowed, each "<a " tag.
// An address inside an allowed open tag (an href, an img's src) is part of
// that tag, as on the page, and counts no further.
std::size_t CountLinks(std::string_view message, bool htmlAllowed);

// What every link made from a visitor's text carries: no search engine
// credit, marked as what a visitor wrote, and no hold on this page from the
// page it opens.
constexpr std::string_view kVisitorLinkRel = "nofollow ugc noopener";

// The elements a message has opened and not yet closed, innermost last.
using OpenElements = std::vector<std::string_view>;

// Prints the tag at text[position], which is a '<', or its escape, and moves
// the position to the last character it has dealt with. Returns whether the
// text is now inside an open tag: an open tag's attributes have been printed
// and its '>' (if any) is the next character.
bool FilterTag(Output& out, std::string_view text, std::size_t& position, OpenElements& openElements);

// Prints the "Message" row of a record table (or another label's). The text is
// read up to its first NUL and at most maximumLength characters.
void PrintMessageRow(Output& out, std::string_view text, std::size_t maximumLength, std::string_view label,
                     bool linksAllowed, bool htmlAllowed, int inputCellWidth);

// Prints the message as that row shows it, without the row around it: what
// the feed carries as an entry's content, so that it reads as on the page.
void PrintMessageBody(Output& out, std::string_view text, std::size_t maximumLength, bool linksAllowed,
                      bool htmlAllowed);

// Prints the "Contact" row: the name as a working mailto: link whose address
// is written entirely in character references, which browsers decode and
// address harvesters do not.
void PrintContactRow(Output& out, std::string_view emailAddress, std::string_view name, int inputCellWidth);

}  // namespace vellumo
