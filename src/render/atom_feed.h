#pragma once
// A book's entries as an Atom 1.0 feed (RFC 4287), so that a reader can
// follow a guestbook without visiting it. The feed is built from values: the
// caller reads the records and the settings, and prints the header lines; the
// renderer only turns them into the XML document.
//
// What an entry shows is what the guestbook page shows, and no more: the
// signer's name (never the e-mail address or the poster's address), the date
// and the message as the page draws it (links and HTML as the book allows).
// Stored texts are windows-1252 (text/charset.h); the feed is UTF-8.
//
// Identifiers are "urn:uuid:" name-based UUIDs. An entry's comes from the
// book's name and the record's 4235 bytes, so it is the same in every feed
// that ever shows the record, however the records around it are deleted and
// renumbered; a tag: URI would need a domain the publisher owned on a given
// date, which the program cannot know and which changes when a guestbook
// moves. The feed's own comes from the address of the book's page.
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

struct FeedEntry {
  int number = 0;  // the record's number in the data file: its page is ?book=NAME&pos=number
  EntryRecord record;
};

struct AtomFeedInput {
  std::string bookName;        // letters and digits
  std::string bookTitle;       // the book's Title setting, windows-1252
  std::string programAddress;  // absolute, e.g. "https://example.org/cgi-bin/Vellumo"
  std::string feedAddress;     // the feed's own absolute address
  // The local time of the newest change to the book; absent: that of the
  // newest entry shown.
  std::optional<TimeValue> newestChange;
  bool allowLinks = true;          // the book's AllowLinks
  bool allowHtml = false;          // the book's AllowHTML
  std::vector<FeedEntry> entries;  // newest first; empty (deleted) records are left out
};

// The whole XML document, from its XML declaration to "</feed>\n".
std::string RenderAtomFeed(const AtomFeedInput& feed);

// The entry's identifier as the feed gives it (see above). occurrence counts
// the records of identical bytes in the book, oldest first from 1, so that
// two entries posted twice in the same second still differ.
std::string FeedEntryId(std::string_view bookName, const EntryRecord& record, int occurrence);

// The text as XML character data or attribute value: converted from
// windows-1252 to UTF-8, the control characters that XML 1.0 does not allow
// (all below 0x20 but TAB, LF and CR) left out, and "&", "<", ">" and the
// double quote written as references.
std::string XmlText(std::string_view windows1252);

}  // namespace vellumo
