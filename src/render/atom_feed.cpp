/*
 * Turns a book's records and settings into an Atom XML document as one string. RenderAtomFeed
 * first counts identical records from the oldest end of the list, then writes the feed's head,
 * then one entry per non-empty record through AppendEntry. Every visitor or setting text passes
 * through XmlText before it enters the document. FeedEntryId hashes the book name, the record's
 * bytes and that count into a name-based UUID.
 */
#include "render/atom_feed.h"

#include <algorithm>
#include <array>
#include <map>

#include "render/entry_format.h"
#include "support/product.h"
#include "support/name_uuid.h"
#include "text/charset.h"
#include "text/output.h"

namespace vellumo {
namespace {

// The namespace of entry identifiers: a fixed UUID of this program's own, so
// that no other kind of name can give the same identifier.
constexpr Uuid kEntryNamespace = {0xb3, 0x8e, 0xe9, 0xec, 0x47, 0x50, 0x46, 0x95,
                                  0x9b, 0x4e, 0x40, 0x06, 0xe0, 0xad, 0xa4, 0xf8};

// An entry must have a title and an author's name; a record without a name
// gets this one.
constexpr std::string_view kNoName = "Anonymous";
// FeedUpdated falls back to this when there is no newestChange and every entry is empty.
constexpr std::string_view kEpoch = "1970-01-01T00:00:00+00:00";

struct XmlReference {
  char character;
  std::string_view text;
};
constexpr std::array<XmlReference, 4> kXmlReferences = {{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
}};

std::string EntryTime(const EntryRecord& record) {
  return FormatLocalIsoDateTime(
      ParseRecordDateTime(FieldText(record.date), FieldText(record.time)));
}

std::string BookPageAddress(const AtomFeedInput& feed) {
  return feed.programAddress + "?book=" + feed.bookName;
}

// The message as the guestbook page draws it.
std::string MessageHtml(const EntryRecord& record, const AtomFeedInput& feed) {
  Output capture;
  PrintMessageBody(capture, FieldText(record.message), kMessageWidth, feed.allowLinks,
                   feed.allowHtml);
  return capture.text();
}

// Entries come newest first, so the first non-empty one is the newest shown.
std::string FeedUpdated(const AtomFeedInput& feed) {
  if (feed.newestChange) return FormatLocalIsoDateTime(*feed.newestChange);
  for (const FeedEntry& entry : feed.entries) {
    if (!IsEmptyRecord(entry.record)) return EntryTime(entry.record);
  }
  return std::string(kEpoch);
}

void AppendEntry(std::string& xml, const FeedEntry& entry, int occurrence,
                 const AtomFeedInput& feed) {
  const EntryRecord& record = entry.record;
  std::string_view name = FieldText(record.name);
  if (name.empty()) name = kNoName;
  const std::string time = EntryTime(record);
  // The pos number is the record's number in the data file, not its index among the feed's
  // entries.
  const std::string link = BookPageAddress(feed) + "&pos=" + std::to_string(entry.number);
  xml += "  <entry>\n";
  xml += "    <id>" + FeedEntryId(feed.bookName, record, occurrence) + "</id>\n";
  xml += "    <title type=\"text\">" + XmlText(name) + "</title>\n";
  xml += "    <link rel=\"alternate\" type=\"text/html\" href=\"" + XmlText(link) + "\"/>\n";
  xml += "    <published>" + time + "</published>\n";
  xml += "    <updated>" + time + "</updated>\n";
  xml += "    <author><name>" + XmlText(name) + "</name></author>\n";
  xml += "    <content type=\"html\">" + XmlText(MessageHtml(record, feed)) + "</content>\n";
  xml += "  </entry>\n";
}

}  // namespace

std::string FeedEntryId(std::string_view bookName, const EntryRecord& record, int occurrence) {
  std::string name(bookName);
  name += '\n';
  name.append(RecordBytes(record));
  // Occurrence 1 adds nothing, so the oldest copy keeps the same identifier it had while it was
  // unique; a second copy appends "\n2".
  if (occurrence > 1) name += "\n" + std::to_string(occurrence);
  return UuidUrn(NameBasedUuid(kEntryNamespace, name));
}

std::string XmlText(std::string_view windows1252) {
  std::string out;
  out.reserve(windows1252.size());
  for (char c : windows1252) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The four references are checked before the control-character test, so "&" becomes "&amp;"
    // and is never converted.
    const auto reference = std::find_if(kXmlReferences.begin(), kXmlReferences.end(),
                                        [c](const XmlReference& r) { return r.character == c; });
    if (reference != kXmlReferences.end()) {
      out += reference->text;
    } else if (byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
      AppendUtf8(out, Windows1252CodePoint(byte));
    }
  }
  return out;
}

std::string RenderAtomFeed(const AtomFeedInput& feed) {
  // Identical records are numbered from the oldest, which is the last given.
  std::map<std::string_view, int> seen;
  std::vector<int> occurrences(feed.entries.size(), 0);
  // n-- > 0 walks from the last index down to 0 without the unsigned index wrapping. For three
  // identical records at indices 0, 1 and 2, the occurrences are 3, 2 and 1.
  for (std::size_t n = feed.entries.size(); n-- > 0;) {
    if (!IsEmptyRecord(feed.entries[n].record)) {
      occurrences[n] = ++seen[RecordBytes(feed.entries[n].record)];
    }
  }

  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
  xml += "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n";
  xml += "  <id>" + UuidUrn(NameBasedUuid(kUrlNamespace, BookPageAddress(feed))) + "</id>\n";
  xml += "  <title type=\"text\">" + XmlText(feed.bookTitle) + "</title>\n";
  xml += "  <updated>" + FeedUpdated(feed) + "</updated>\n";
  xml += "  <link rel=\"self\" type=\"application/atom+xml\" href=\"" + XmlText(feed.feedAddress) +
         "\"/>\n";
  xml += "  <link rel=\"alternate\" type=\"text/html\" href=\"" + XmlText(BookPageAddress(feed)) +
         "\"/>\n";
  // The version attribute drops kProductVersion's first character.
  xml += "  <generator uri=\"" + std::string(kProductWebsite) + "\" version=\"" +
         std::string(kProductVersion.substr(1)) + "\">" + std::string(kProductName) +
         "</generator>\n";
  for (std::size_t n = 0; n < feed.entries.size(); ++n) {
    // Empty records were given occurrence 0 above and are skipped here.
    if (IsEmptyRecord(feed.entries[n].record)) continue;
    AppendEntry(xml, feed.entries[n], occurrences[n], feed);
  }
  xml += "</feed>\n";
  return xml;
}

}  // namespace vellumo
