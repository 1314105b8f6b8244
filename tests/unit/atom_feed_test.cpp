#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "render/atom_feed.h"
#include "render/entry_format.h"
#include "python_tool.h"
#include "scoped_time_zone.h"
#include "scratch_dir.h"
#include "text/charset.h"
#include "text/output.h"
#include "text/text.h"
#include "transfer_fixture.h"

namespace vellumo {
namespace {

constexpr const char* kProgram = "https://example.org/cgi-bin/Vellumo";
constexpr const char* kFeedAddress = "https://example.org/cgi-bin/Vellumo?book=Family&feed";

// The fixture book's records as a feed shows them: newest first, numbered
// as in the data file.
AtomFeedInput FixtureFeed(const std::vector<EntryRecord>& records) {
  AtomFeedInput feed;
  feed.bookName = "Family";
  feed.bookTitle =
      "The Family's \x93"
      "Book\x94 & <Friends>";
  feed.programAddress = kProgram;
  feed.feedAddress = kFeedAddress;
  feed.allowLinks = true;
  feed.allowHtml = true;
  for (std::size_t n = records.size(); n-- > 0;) {
    feed.entries.push_back({static_cast<int>(n + 1), records[n]});
  }
  return feed;
}

std::string MessageAsOnThePage(const EntryRecord& record, bool links, bool html) {
  Output capture;
  PrintMessageBody(capture, FieldText(record.message), kMessageWidth, links, html);
  return capture.text();
}

// The text of every element with this name, in order.
std::vector<std::string> Elements(const std::string& xml, const std::string& name) {
  std::vector<std::string> found;
  const std::string open = "<" + name + ">";
  const std::string close = "</" + name + ">";
  for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
    const std::size_t end = xml.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(xml.substr(at + open.size(), end - at - open.size()));
  }
  return found;
}

// A real Atom reader takes the feed as well-formed Atom 1.0 and reads back
// every value as rendered: the times with the offset of their own day, the
// name as the only author, the message exactly as the page shows it.
TEST(AtomFeed, AFeedReaderReadsItBackAsRendered) {
  ScopedTimeZone london(kLondonRule);
  const std::vector<EntryRecord> records = TransferBook();
  AtomFeedInput input = FixtureFeed(records);
  input.newestChange = MakeTimeValue(2011, 11, 2, 8, 15, 0);
  const std::string xml = RenderAtomFeed(input);
  ScratchDir box;
  box.write("feed.xml", xml);

  const ToolRun run = RunPythonTool("check_atom_feed.py", box.path("feed.xml"));
  if (run.status == 77) GTEST_SKIP() << "python3-feedparser is not installed: " << run.output;
  ASSERT_EQ(run.status, 0) << run.output;
  ToolReport parsed = ReadToolReport(run.output, true);
  ToolValues& head = parsed.scopes["feed"];

  EXPECT_EQ(head["title"],
            "The Family's \xE2\x80\x9C"
            "Book\xE2\x80\x9D & <Friends>");
  EXPECT_EQ(head["updated"], "2011-11-02T08:15:00+00:00");
  EXPECT_EQ(head["self"], kFeedAddress);
  EXPECT_EQ(head["alternate"], std::string(kProgram) + "?book=Family");

  // Newest first; the deleted record 3 is left out.
  struct Expected {
    int number;
    const char* updated;
  };
  const Expected expected[] = {
      {6, "2011-10-31T09:00:00+00:00"}, {5, "2011-10-30T02:30:00+00:00"},
      {4, "2011-10-30T01:30:00+01:00"},  // the first of the two 01:30s
      {2, "2011-03-27T14:03:09+01:00"}, {1, "2011-03-26T12:00:00+00:00"},
  };
  ASSERT_EQ(parsed.entries.size(), std::size(expected));
  for (std::size_t n = 0; n < parsed.entries.size(); ++n) {
    ToolValues& entry = parsed.entries[n];
    const EntryRecord& record = records[static_cast<std::size_t>(expected[n].number - 1)];
    SCOPED_TRACE(expected[n].number);
    EXPECT_EQ(entry["updated"], expected[n].updated);
    EXPECT_EQ(entry["published"], expected[n].updated);
    EXPECT_EQ(entry["author"], Windows1252ToUtf8(FieldText(record.name)));
    EXPECT_EQ(entry["email"], "");
    EXPECT_EQ(entry["link"],
              std::string(kProgram) + "?book=Family&pos=" + std::to_string(expected[n].number));
    EXPECT_EQ(entry["content_type"], "text/html");
    // What XML 1.0 cannot carry (BEL, VT) is left out; all else is the page's HTML.
    std::string page = MessageAsOnThePage(record, true, true);
    std::string carried;
    for (char c : page) {
      if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r') {
        carried += c;
      }
    }
    // The reader trims white space around the content.
    const std::string want = Windows1252ToUtf8(Trim(carried, " \t\r\n"));
    const std::string& got = entry["content"];
    EXPECT_TRUE(got == want)
        << "content differs from byte "
        << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin()
        << " of " << got.size() << " (" << want.size() << " expected)";
  }
  EXPECT_NE(parsed.entries[3]["content"].find("&lt;script&gt;"), std::string::npos);
}

// What the reader does not check: every entry and the feed have an id, the ids
// differ, every entry and the feed have an updated time, every entry exactly
// one author; and nothing of the e-mail or the poster's address is shown.
TEST(AtomFeed, AtomRulesAReaderDoesNotCheck) {
  ScopedTimeZone london(kLondonRule);
  std::vector<EntryRecord> records = TransferBook();
  // The same entry posted twice in one second.
  records.push_back(records[1]);
  records.push_back(records[1]);
  const std::string xml = RenderAtomFeed(FixtureFeed(records));

  const std::size_t firstEntry = xml.find("<entry>");
  ASSERT_NE(firstEntry, std::string::npos);
  const std::string head = xml.substr(0, firstEntry);
  EXPECT_EQ(Elements(head, "id").size(), 1u);
  EXPECT_EQ(Elements(head, "updated").size(), 1u);
  EXPECT_NE(head.find("<title type=\"text\">"), std::string::npos);

  std::set<std::string> ids;
  ids.insert(Elements(head, "id").at(0));
  const std::vector<std::string> entries = Elements(xml, "entry");
  ASSERT_EQ(entries.size(), 7u);
  for (const std::string& entry : entries) {
    ASSERT_EQ(Elements(entry, "id").size(), 1u) << entry;
    EXPECT_TRUE(ids.insert(Elements(entry, "id")[0]).second) << "repeated id in " << entry;
    EXPECT_EQ(Elements(entry, "updated").size(), 1u);
    EXPECT_EQ(Elements(entry, "author").size(), 1u);
    EXPECT_EQ(Elements(entry, "name").size(), 1u);
  }
  for (const char* hidden : {"@example.org", "192.168.1.20", "10.0.0.1", "France"}) {
    EXPECT_EQ(xml.find(hidden), std::string::npos) << hidden;
  }
  for (char c : xml) {
    const unsigned char byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\t' || c == '\n' || c == '\r') << int(byte);
  }
}

// An entry's id comes from its record, not its number: deleting an older
// entry renumbers the rest and changes their links, never their ids.
TEST(AtomFeed, IdsSurviveTheRenumberingOfADeletion) {
  const std::vector<EntryRecord> before = TransferBook();
  // Record 1 deleted and the file compacted, which also drops the blank record 3.
  const std::vector<EntryRecord> after = {before[1], before[3], before[4], before[5]};

  const std::vector<std::string> idsBefore = Elements(RenderAtomFeed(FixtureFeed(before)), "id");
  const std::string xmlAfter = RenderAtomFeed(FixtureFeed(after));
  const std::vector<std::string> idsAfter = Elements(xmlAfter, "id");
  // The feed's id, then the entries newest first: the first four entries stay.
  ASSERT_EQ(idsBefore.size(), 6u);
  ASSERT_EQ(idsAfter.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(idsBefore.begin(), idsBefore.begin() + 5), idsAfter);
  EXPECT_NE(xmlAfter.find("pos=4\""), std::string::npos);
  EXPECT_EQ(xmlAfter.find("pos=5\""), std::string::npos);
  for (const std::string& id : idsAfter) EXPECT_EQ(id.rfind("urn:uuid:", 0), 0u) << id;
}

TEST(AtomFeed, FeedWithoutEntriesIsDatedByItsNewestChangeOrNot) {
  ScopedTimeZone utc("UTC0");
  AtomFeedInput feed = FixtureFeed({});
  EXPECT_EQ(Elements(RenderAtomFeed(feed), "updated"),
            std::vector<std::string>{"1970-01-01T00:00:00+00:00"});
  feed.newestChange = MakeTimeValue(2011, 6, 5, 14, 3, 9);
  EXPECT_EQ(Elements(RenderAtomFeed(feed), "updated"),
            std::vector<std::string>{"2011-06-05T14:03:09+00:00"});
}

TEST(XmlText, ConvertsEscapesAndDropsWhatXmlForbids) {
  EXPECT_EQ(XmlText("a\x01"
                    "b\x0B\x1F\x7F\x80\x81<&\">\t\r\n"),
            "ab\x7F\xE2\x82\xAC\xC2\x81&lt;&amp;&quot;&gt;\t\r\n");
}

}  // namespace
}  // namespace vellumo
