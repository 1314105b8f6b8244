/*
 * Checks the HTML that DrawRecord, ShowRecords, PrintFieldRow and PrintPageMenu write into an
 * Output. Records come from SampleRecord or are changed with SetField. The Drawn helper draws a
 * record as number 1, and the text is compared whole or searched for one row. DrawnOrder reads
 * back which records a page shows and in what order, and the menu helpers build the links expected
 * at each position.
 */
#include "render/record_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "record_fixture.h"
#include "scratch_dir.h"
#include "text/output.h"

namespace vellumo {
namespace {

using std::string;

const string kScript = "/cgi-bin/Vellumo";
const string kBook = "Family";

// What DrawRecord prints for one record.
string Drawn(const EntryRecord& record, int tableWidth = 600, bool links = false,
             bool html = false, AddressRow addressRow = AddressRow::kShown) {
  Output out;
  // Drawn's defaults give a 600-wide table with links and html off and the address row shown.
  DrawRecord(out, NumberedRecord{1, record}, tableWidth, links, html, addressRow);
  return out.text();
}

// The drawn records in the order drawn: their names, or "empty N".
std::vector<string> DrawnOrder(const string& page) {
  // Each record is one table. A named record has a Name row, whose value cell is read up to the
  // next '<'. A blank record has a "Record N" row, read as "empty N". A record with an email shows
  // a Contact row instead of Name, so it matches neither and is skipped.
  const string kTable = "<div align=\"center\"><table";
  const string kName = "Name</td><td class=cellback width=\"500\">";
  const string kEmpty = "\">Record ";
  std::vector<string> order;
  for (std::size_t at = page.find(kTable); at != string::npos; at = page.find(kTable, at + 1)) {
    std::size_t end = page.find("</table>", at);
    string table = page.substr(at, end - at);
    std::size_t name = table.find(kName);
    std::size_t empty = table.find(kEmpty);
    if (name != string::npos) {
      name += kName.size();
      order.push_back(table.substr(name, table.find('<', name) - name));
    } else if (empty != string::npos) {
      empty += kEmpty.size();
      order.push_back("empty " + table.substr(empty, table.find('<', empty) - empty));
    }
  }
  return order;
}

TEST(RecordView, DrawRecordPrintsTheEntryTable) {
  // The 600 splits into a 100-wide label cell and a 500-wide value cell. The date and time fields
  // are printed as a weekday with an ordinal day, and the message sits between newlines.
  EXPECT_EQ(Drawn(SampleRecord("Ann")),
            "<div align=\"center\"><table border=\"1\" cellspacing=\"0\" width=\"600\" "
            "bordercolor=\"#808080\">\n"
            "<tr>\n"
            "<td class=cellback width=\"100\">Date</td><td class=cellback width=\"500\">"
            "Sunday 5th June 2011 at 14:03:09</td></tr>\n"
            "<tr><td class=cellback width=\"100\">IP Address</td>"
            "<td class=cellback width=\"500\">192.168.1.20</td></tr>\n"
            "<tr><td class=cellback width=\"100\">Name</td>"
            "<td class=cellback width=\"500\">Ann</td></tr>\n"
            "<tr><td class=cellback width=\"100\" valign=\"top\">Message</td>"
            "<td class=cellback width=\"500\">\nMessage of Ann\n</td></tr>\n"
            "</table></div>\n"
            "<br>\n");
}

// Hidden, the address row is left out and nothing else changes.
TEST(RecordView, AHiddenAddressRowIsLeftOut) {
  const string shown = Drawn(SampleRecord("Ann"));
  const string row = "<tr><td class=cellback width=\"100\">IP Address</td>"
                     "<td class=cellback width=\"500\">192.168.1.20</td></tr>\n";
  ASSERT_NE(shown.find(row), string::npos);
  string withoutRow = shown;
  withoutRow.erase(shown.find(row), row.size());
  EXPECT_EQ(Drawn(SampleRecord("Ann"), 600, false, false, AddressRow::kHidden), withoutRow);
}

TEST(RecordView, BlankedRecordShowsTheSingleRow) {
  Output out;
  // A blank EntryRecord draws one row, whose value cell takes the rest of the width: 975 - 100 =
  // 875.
  DrawRecord(out, NumberedRecord{2, EntryRecord{}}, 975, false, false, AddressRow::kShown);
  EXPECT_EQ(out.text(),
            "<div align=\"center\"><table border=\"1\" cellspacing=\"0\" width=\"975\" "
            "bordercolor=\"#808080\">\n"
            "<tr>\n"
            "<td class=cellback width=\"100\">Record 2</td><td width=\"875\">"
            "This record is empty or was deleted</td>\n"
            "</tr>\n"
            "</table></div>\n"
            "<br>\n");
}

TEST(RecordView, CountryNameOnlyWhenACountryIsKnown) {
  struct Case {
    string code, name, shown;
  };
  // The country shows only when the code is not "--", spaces or empty and the name is not empty;
  // the name is escaped like any other field.
  const Case cases[] = {
      {"DE", "Germany", "192.168.1.20 (Germany)"},
      {"--", "Germany", "192.168.1.20"},
      {"  ", "Germany", "192.168.1.20"},  // converted from the old format
      {"", "Germany", "192.168.1.20"},
      {"DE", "", "192.168.1.20"},
      {"DE", "Bosnia & <Herzegovina>", "192.168.1.20 (Bosnia &amp; &lt;Herzegovina&gt;)"},
  };
  for (const Case& c : cases) {
    EntryRecord record = SampleRecord("Ann");
    SetField(record.geo_code, c.code);
    SetField(record.geo_name, c.name);
    EXPECT_NE(Drawn(record).find("IP Address</td><td class=cellback width=\"500\">" + c.shown +
                                 "</td>"),
              string::npos)
        << c.code << " " << c.name;
  }
}

// The row shows the poster's whole address, however the record keeps it.
TEST(RecordView, TheAddressRowShowsTheWholeAddress) {
  EntryFields fields;
  // The 31-character IPv6 address must come back whole, followed by the country given through
  // EntryFields.
  fields.ip = "2001:db8:85a3:0:0:8a2e:370:7334";
  fields.message = "Hello";
  fields.countryCode = "DE";
  fields.countryName = "Germany";
  const EntryRecord record = BuildEntryRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9), fields);
  EXPECT_NE(Drawn(record).find("IP Address</td><td class=cellback width=\"500\">"
                               "2001:db8:85a3:0:0:8a2e:370:7334 (Germany)</td>"),
            string::npos);
}

TEST(RecordView, ContactRowReplacesTheNameRow) {
  EntryRecord record = SampleRecord("Ann");
  SetField(record.email, "ann@example.com");
  string withEmail = Drawn(record);
  // Only the labels are checked; the email text itself is not looked for.
  EXPECT_NE(withEmail.find(">Contact</td>"), string::npos);
  EXPECT_EQ(withEmail.find(">Name</td>"), string::npos);

  string withoutEmail = Drawn(SampleRecord("Ann"));
  EXPECT_EQ(withoutEmail.find(">Contact</td>"), string::npos);
  EXPECT_NE(withoutEmail.find(">Name</td>"), string::npos);
}

TEST(RecordView, FieldRowsShowTheirValuesAsText) {
  string drawn = Drawn(SampleRecord("<b>Tom & \"Jerry\"</b>"));
  EXPECT_NE(drawn.find(">&lt;b&gt;Tom &amp; &quot;Jerry&quot;&lt;/b&gt;</td>"), string::npos)
      << drawn;

  Output out;
  // An empty value prints &nbsp; so the cell still has content.
  PrintFieldRow(out, "", "Name", 500);
  EXPECT_EQ(out.text(),
            "<tr><td class=cellback width=\"100\">Name</td>"
            "<td class=cellback width=\"500\">&nbsp;</td></tr>\n");
}

// A date that is not dd/mm/yyyy reads as the first day of the clock.
TEST(RecordView, UnreadableDateShowsAsTheFirstDay) {
  EntryRecord record = SampleRecord("Ann");
  SetField(record.date, "yesterday");
  // Only the date falls back to 1 January 1970; the time field is kept, so 14:03:09 still shows.
  EXPECT_NE(Drawn(record).find(">Thursday 1st January 1970 at 14:03:09</td>"), string::npos);
}

// A data file is only bytes: one written by hand may hold markup in every
// field. The page must show it all as text, whatever the book allows.
TEST(RecordView, MarkupInEveryFieldStaysText) {
  // One string holds a closing quote, script and iframe tags, an event attribute and a javascript:
  // link. It goes into every field of a record with an email and of one without.
  const string payload =
      "\"'><script>alert(1)</script><img src=x onerror=alert(2)>"
      "<a href=javascript:alert(3)>x</a><iframe src=//evil>";
  EntryRecord withEmail;
  SetField(withEmail.date, payload);
  SetField(withEmail.time, "<script>");
  SetField(withEmail.ip, payload);
  SetField(withEmail.name, payload);
  SetField(withEmail.email, payload);
  SetField(withEmail.message, payload);
  SetField(withEmail.geo_code, "<s");
  SetField(withEmail.geo_name, payload);
  EntryRecord withoutEmail = withEmail;
  SetField(withoutEmail.email, "");

  for (const EntryRecord* record : {&withEmail, &withoutEmail}) {
    for (bool allowed : {false, true}) {
      // Links and html are turned on and off together, so only the permissive pass also accepts
      // the img tag.
      string drawn = Drawn(*record, 600, allowed, allowed);
      // Every tag on the page is one of the record table's own or one the
      // book lets visitors use, and carries no script.
      for (std::size_t at = drawn.find('<'); at != string::npos; at = drawn.find('<', at + 1)) {
        std::size_t end = drawn.find('>', at);
        ASSERT_NE(end, string::npos) << drawn;
        // Lower case catches tags written in any case. The name runs from after '<' or '</' to the
        // first space or '>', so "</td>" gives "td".
        string tag = ToLowerText(drawn.substr(at, end + 1 - at));
        std::size_t nameEnd = tag.find_first_of(" >", 1);
        string name = tag.substr(tag[1] == '/' ? 2 : 1, nameEnd - (tag[1] == '/' ? 2 : 1));
        EXPECT_TRUE(name == "div" || name == "table" || name == "tr" || name == "td" ||
                    name == "br" || name == "a" || (allowed && name == "img"))
            << tag;
        // Any attribute beginning with "on", a javascript: URL or an odd number of quotes fails.
        EXPECT_EQ(tag.find(" on"), string::npos) << tag;
        EXPECT_EQ(tag.find("javascript:"), string::npos) << tag;
        EXPECT_EQ(std::count(tag.begin(), tag.end(), '"') % 2, 0) << tag;
      }
    }
  }
}

// The records come as the store reads them, newest first, those past the
// end of the file as empty ones; they are drawn in that order.
TEST(RecordView, ShowRecordsDrawsTheRecordsHandedOver) {
  std::vector<NumberedRecord> records = {{12, EntryRecord{}}, {11, EntryRecord{}},
                                         {10, SampleRecord("r10")}, {9, SampleRecord("r9")}};
  Output out;
  // With a count of 10, records 12 and 11 are handed in blank and must be drawn as empty ones, in
  // the order given.
  ShowRecords(out, records, 10, 600, false, false, AddressRow::kShown);
  EXPECT_EQ(DrawnOrder(out.text()), (std::vector<string>{"empty 12", "empty 11", "r10", "r9"}));
  // A book without records draws nothing.
  Output none;
  // A count of 0 draws nothing, even though four records are passed.
  ShowRecords(none, records, 0, 600, false, false, AddressRow::kShown);
  EXPECT_EQ(none.text(), "");
}

// The menu's pieces: each side is either its two links or its inactive text.
string NewerSide(int pos) {
  // The newer side links to pos=last and to the given position; the older side links to the given
  // position and to pos=1.
  return "<a href=\"/cgi-bin/Vellumo?book=Family&prev&pos=last\">|&lt;&lt;</a>&nbsp;&nbsp;"
         "<a href=\"/cgi-bin/Vellumo?book=Family&prev&pos=" +
         std::to_string(pos) + "\">Previous Page</a>&nbsp;&nbsp;";
}
string OlderSide(int pos) {
  return "<a href=\"/cgi-bin/Vellumo?book=Family&next&pos=" + std::to_string(pos) +
         "\">Next Page</a>&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&next&pos=1\">"
         "&gt;&gt;|</a>";
}
const string kNewerInactive = "|&lt;&lt;&nbsp;&nbsp;Previous Page&nbsp;&nbsp;";
const string kOlderInactive = "Next Page&nbsp;&nbsp;&gt;&gt;|";
const string kHome = "<a href=\"/\">&nbsp;&nbsp;Home&nbsp;&nbsp;</a>&nbsp;&nbsp;";
const string kNoHome = "&nbsp;&nbsp;&nbsp;&nbsp;";

string Menu(const string& inner) {
  return "<div class=\"menu small\">" + inner + "</div>\n";
}

TEST(RecordView, PageMenuLinksFollowThePosition) {
  struct Case {
    int count, perPage, position;
    bool frame;
    string expected;
  };
  // With 25 records at 10 per page, Previous goes to position + 10 and Next to position - 10,
  // never below 1: from 5, Next goes to 1, and from 1, Previous goes to 11. At 25 the newer side
  // is inactive, and at 1 the older side. Without a frame the Home link becomes plain spaces, and
  // no records means no menu.
  const Case cases[] = {
      {25, 10, 25, true, Menu(kNewerInactive + kHome + OlderSide(15))},
      {25, 10, 15, true, Menu(NewerSide(25) + kHome + OlderSide(5))},
      {25, 10, 5, true, Menu(NewerSide(15) + kHome + OlderSide(1))},
      {25, 10, 1, true, Menu(NewerSide(11) + kHome + kOlderInactive)},
      {25, 10, 25, false, Menu(kNewerInactive + kNoHome + OlderSide(15))},
      {1, 10, 1, true, Menu(kNewerInactive + kHome + kOlderInactive)},
      {0, 10, 1, true, ""},
  };
  for (const Case& c : cases) {
    Output out;
    PrintPageMenu(out, kScript, kBook, c.count, c.perPage, c.position, c.frame);
    EXPECT_EQ(out.text(), c.expected) << c.position << " of " << c.count;
  }
}

}  // namespace
}  // namespace vellumo
