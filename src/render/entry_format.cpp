#include "render/entry_format.h"

#include <array>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

#include "render/tag_attributes.h"
#include "text/charset.h"
#include "text/output.h"
#include "text/text.h"

// The message is walked once, left to right, straight to the page. Ordinary
// characters pass in runs; only line feeds, angle brackets and the first
// letters of the link prefixes (w, h, f, m) need a decision. Three flags carry
// over from character to character: inside-tag, after-paragraph-end and
// link-shown. With HTML allowed, the elements the message opens are
// remembered, so that whatever it leaves open is closed at its end and it can
// never close the page's own elements.

namespace vellumo {
namespace {

// TAB and carriage return are spaces by the time the text is walked.
constexpr std::string_view kTriggerCharacters = "\n<>wWhHfFmM";

// The trigger characters as a table over all byte values, for the walk
// that looks at every character of every message shown.
constexpr std::array<bool, 256> TriggerTable() {
  std::array<bool, 256> table{};
  for (char c : kTriggerCharacters) table[static_cast<unsigned char>(c)] = true;
  return table;
}
constexpr std::array<bool, 256> kIsTrigger = TriggerTable();

std::size_t NextTrigger(std::string_view text, std::size_t from) {
  while (from < text.size() && !kIsTrigger[static_cast<unsigned char>(text[from])]) ++from;
  return from;
}
constexpr std::string_view kLinkLetters = "wWhHfFmM";
bool IsLinkLetter(char c) { return kLinkLetters.find(c) != std::string_view::npos; }
constexpr std::string_view kLinkTerminators = " \t\r\n\">";
constexpr std::string_view kBareLinkPrefix = "www.";
// A link longer than this is cut: the first 256 characters become the link and
// the rest of it follows as plain text, so nothing the visitor wrote is lost.
constexpr std::size_t kMaxLinkText = 256;


// Elements that have no closing tag of their own.
constexpr std::array<std::string_view, 3> kVoidElements = {"br", "hr", "img"};
// Elements a browser closes by itself when the same element opens again.
constexpr std::array<std::string_view, 2> kSelfClosingElements = {"p", "li"};

template <std::size_t N>
bool Holds(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

struct MessageWalk {
  std::string_view text;
  bool linksAllowed = false;
  bool htmlAllowed = false;
  bool insideTag = false;
  bool afterParagraphEnd = false;
  bool linkShown = false;
  OpenElements openElements;
};

// "<font " and "</font>" both name "font".
std::string_view ElementOf(std::string_view entry) {
  std::string_view name = entry.substr(entry.size() > 1 && entry[1] == '/' ? 2 : 1);
  return name.substr(0, name.find_first_of(" />"));
}

std::string_view MatchAllowedTag(std::string_view text) {
  for (std::string_view entry : AllowedTags) {
    if (StartsWithNoCase(text, entry)) return entry;
  }
  return {};
}

void OpenElement(OpenElements& openElements, std::string_view element) {
  if (Holds(kVoidElements, element)) return;
  if (Holds(kSelfClosingElements, element) && !openElements.empty() &&
      openElements.back() == element) {
    openElements.pop_back();
  }
  openElements.push_back(element);
}

// A closing tag prints only when it ends an element the message opened itself.
// "</br>" and "</hr>" close nothing and print as they always have.
void CloseElement(Output& out, OpenElements& openElements, std::string_view entry) {
  std::string_view element = ElementOf(entry);
  if (Holds(kVoidElements, element)) {
    out.Emit(entry);
    return;
  }
  auto innermost = std::find(openElements.rbegin(), openElements.rend(), element);
  if (innermost == openElements.rend()) return;
  openElements.erase(std::next(innermost).base());
  out.Emit(entry);
}

// Prints an open tag with the attributes it may keep and leaves the position
// just before its '>', or on the last character when the message ends first.
void ShowOpenTag(Output& out, std::string_view entry, std::string_view text, std::size_t& position,
                 OpenElements& openElements) {
  std::string_view element = ElementOf(entry);
  out.Emit(entry);
  if (element == "a") out.EmitFormat("rel=\"%s\" ", kVisitorLinkRel);
  OpenElement(openElements, element);
  FilteredAttributes attributes =
      FilterTagAttributes(element, text.substr(position + entry.size()));
  out.Emit(attributes.kept);
  position += entry.size() + attributes.length - 1;
}

void WalkLineFeed(Output& out, const MessageWalk& walk) {
  if (!walk.insideTag && !walk.afterParagraphEnd) out.Emit("<br>");
}

void WalkOpenBracket(Output& out, MessageWalk& walk, std::size_t& position) {
  if (!walk.htmlAllowed) {
    out.Emit("&lt;");
    return;
  }
  walk.afterParagraphEnd = StartsWithNoCase(walk.text.substr(position), "</p>");
  std::size_t tagStart = position;
  walk.insideTag = FilterTag(out, walk.text, position, walk.openElements);
  if (!walk.insideTag) return;
  // The attributes are the visitor's text too: a w, h, f or m among them ends
  // the after-link state as it does anywhere else in the message.
  std::string_view tag = walk.text.substr(tagStart, position + 1 - tagStart);
  std::string_view attributes = tag.substr(std::min(tag.find(' '), tag.size()));
  if (attributes.find_first_of(kLinkLetters) != std::string_view::npos) walk.linkShown = false;
}

// The '>' ending an open tag always prints, even right after a link: dropping
// it would leave the tag open to swallow the text that follows. Any other '>'
// after a link is dropped until the next w, h, f or m.
void WalkCloseBracket(Output& out, MessageWalk& walk) {
  if (walk.insideTag) {
    out.Emit(">");
    walk.insideTag = false;
  } else if (!walk.linkShown) {
    out.Emit("&gt;");
  }
}

// Whether the first two characters could begin a scheme or "www.": the
// walk asks at every h, f, m and w of a message, and most are no link.
bool MayStartLink(std::string_view rest) {
  if (rest.size() < 2) return false;
  const char second = ToLowerAscii(rest[1]);
  switch (ToLowerAscii(rest[0])) {
    case 'h':
    case 'f': return second == 't';
    case 'm': return second == 'a';
    case 'w': return second == 'w';
    default: return false;
  }
}

bool StartsLink(std::string_view rest, bool& bare) {
  bare = false;
  if (!MayStartLink(rest)) return false;
  for (std::string_view scheme : kLinkSchemes) {
    if (StartsWithNoCase(rest, scheme)) return true;
  }
  bare = StartsWithNoCase(rest, kBareLinkPrefix) && rest.size() > kBareLinkPrefix.size() &&
         std::string_view(" \t\r\n").find(rest[kBareLinkPrefix.size()]) == std::string_view::npos;
  return bare;
}

// The length of the link starting at the start of rest, as ShowLink takes
// it; 0 when no link starts there.
std::size_t LinkLength(std::string_view rest) {
  bool bare = false;
  if (!StartsLink(rest, bare)) return 0;
  return std::min(rest.find_first_of(kLinkTerminators), std::min(rest.size(), kMaxLinkText));
}

// Prints the link starting at the position, if one starts there, and moves
// the position to its last character.
bool ShowLink(Output& out, std::string_view text, std::size_t& position) {
  std::string_view rest = text.substr(position);
  bool bare = false;
  if (!StartsLink(rest, bare)) return false;
  std::string_view link = rest.substr(0, rest.find_first_of(kLinkTerminators));
  link = link.substr(0, kMaxLinkText);
  // The terminators keep '"' and '>' out of a link, so escaping leaves only
  // "<" and "&" to write as references.
  std::string shown = HtmlEscape(link);
  out.EmitFormat("<a href=\"%s%s\" target=\"_blank\" rel=\"%s\">%s</a>", bare ? "http://" : "",
             shown, kVisitorLinkRel, shown);
  position += link.size() - 1;
  return true;
}

void WalkLinkLetter(Output& out, MessageWalk& walk, std::size_t& position) {
  walk.linkShown = false;
  if (walk.linksAllowed && !walk.insideTag && ShowLink(out, walk.text, position)) {
    walk.linkShown = true;
    return;
  }
  out.Emit(walk.text.substr(position, 1));
}

void WalkTrigger(Output& out, MessageWalk& walk, std::size_t& position) {
  switch (walk.text[position]) {
    case '\n': WalkLineFeed(out, walk); break;
    case '<': WalkOpenBracket(out, walk, position); break;
    case '>': WalkCloseBracket(out, walk); break;
    default: WalkLinkLetter(out, walk, position); break;
  }
}

// Whatever the message left open is closed at its end, innermost first, so
// that the rest of the page is not bold, centred or a link.
void CloseWhatIsOpen(Output& out, const MessageWalk& walk) {
  if (walk.insideTag) out.Emit(">");
  for (auto element = walk.openElements.rbegin(); element != walk.openElements.rend(); ++element) {
    out.EmitFormat("</%s>", *element);
  }
}

}  // namespace

std::size_t CountLinks(std::string_view message, bool htmlAllowed) {
  std::size_t links = 0;
  std::size_t position = 0;
  while (position < message.size()) {
    const std::string_view rest = message.substr(position);
    const std::string_view entry = htmlAllowed && rest.front() == '<' ? MatchAllowedTag(rest)
                                                                      : std::string_view();
    if (!entry.empty() && entry.back() == ' ') {
      if (entry == "<a ") ++links;
      // The tag's attributes are read as the page reads them, up to its '>'.
      position += entry.size() +
                  FilterTagAttributes(ElementOf(entry), rest.substr(entry.size())).length + 1;
      continue;
    }
    const std::size_t link = LinkLength(rest);
    if (link > 0) {
      ++links;
      position += link;
      continue;
    }
    ++position;
  }
  return links;
}

std::string_view FindBannedTag(std::string_view message) {
  for (std::string_view entry : AllowedTags) {
    if (ContainsNoCase(message, entry)) return entry;
  }
  return {};
}

bool FilterTag(Output& out, std::string_view text, std::size_t& position, OpenElements& openElements) {
  std::string_view entry = MatchAllowedTag(text.substr(position));
  // A comment would hide the rest of the page: "<!--" shows as text.
  if (entry.empty() || entry == "<!--") {
    out.Emit("&lt;");
    return false;
  }
  if (entry.back() == ' ') {
    ShowOpenTag(out, entry, text, position, openElements);
    return true;
  }
  if (entry[1] == '/') {
    CloseElement(out, openElements, entry);
  } else {
    out.Emit(entry);
    OpenElement(openElements, ElementOf(entry));
  }
  position += entry.size() - 1;
  return false;
}

void PrintMessageRow(Output& out, std::string_view text, std::size_t maximumLength, std::string_view label,
                     bool linksAllowed, bool htmlAllowed, int inputCellWidth) {
  if (text.empty() || text.front() == '\0') {
    out.EmitFormat("<tr><td class=cellback width=\"%i\">%s</td><td width=\"%i\">&nbsp;</td></tr>\n",
               kLabelCellWidth, label, inputCellWidth);
    return;
  }
  out.EmitFormat("<tr><td class=cellback width=\"%i\" valign=\"top\">%s</td>", kLabelCellWidth, label);
  out.EmitFormat("<td class=cellback width=\"%i\">\n", inputCellWidth);
  PrintMessageBody(out, text, maximumLength, linksAllowed, htmlAllowed);
  out.Emit("\n</td></tr>\n");
}

void PrintMessageBody(Output& out, std::string_view text, std::size_t maximumLength, bool linksAllowed,
                      bool htmlAllowed) {
  std::string message(BoundedText(text, maximumLength));
  for (char& c : message) {
    if (c == '\t' || c == '\r') c = ' ';
  }
  MessageWalk walk;
  walk.text = message;
  walk.linksAllowed = linksAllowed;
  walk.htmlAllowed = htmlAllowed;
  std::size_t position = 0;
  std::size_t trigger = 0;
  while (position < message.size()) {
    trigger = NextTrigger(message, trigger);
    // A letter that starts no link stays in the run of plain text.
    if (trigger < message.size() && IsLinkLetter(message[trigger]) &&
        !(walk.linksAllowed && !walk.insideTag && MayStartLink(walk.text.substr(trigger)))) {
      walk.linkShown = false;
      ++trigger;
      continue;
    }
    out.Emit(walk.text.substr(position, trigger - position));
    if (trigger == message.size()) break;
    position = trigger;
    WalkTrigger(out, walk, position);
    trigger = ++position;
  }
  CloseWhatIsOpen(out, walk);
}

namespace {

// Every character of the text as a numeric character reference ("a@b" as
// "&#97;&#64;&#98;"), by the character its byte stands for in the pages'
// character set.
std::string AllCharacterReferences(std::string_view text) {
  std::string references;
  references.reserve(text.size() * 7);
  for (char c : text) {
    const char32_t character = Windows1252CodePoint(static_cast<unsigned char>(c));
    char digits[16];
    const std::to_chars_result written =
        std::to_chars(std::begin(digits), std::end(digits), static_cast<unsigned long>(character));
    references += "&#";
    references.append(digits, written.ptr);
    references += ';';
  }
  return references;
}

}  // namespace

// The address is a working mailto: link, written entirely in character
// references. A browser decodes them before it reads the link, so a click
// opens the reader's mail program with the address as the signer typed it;
// the programs that harvest addresses from pages look for the text of an
// address (a word, "@", a domain) in the page's bytes and find none. A
// hint in place of the "@" would keep them out as well, but mail programs
// cannot use it. References also leave no character of the address that
// could end the attribute. The link's text is the signer's name.
void PrintContactRow(Output& out, std::string_view emailAddress, std::string_view name, int inputCellWidth) {
  out.EmitFormat("<tr><td class=cellback width=\"%i\">%s</td>", kLabelCellWidth, "Contact");
  out.EmitFormat("<td class=cellback width=\"%i\">", inputCellWidth);
  out.Emit("<a href=\"mailto:");
  out.Emit(AllCharacterReferences(emailAddress));
  out.EmitFormat("\">%s</a>", HtmlEscape(name));
  out.Emit("</td></tr>\n");
}

}  // namespace vellumo
