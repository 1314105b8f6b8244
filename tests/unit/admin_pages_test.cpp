/*
 * Checks the HTML that ShowAdminPage, PrintRecordMenu, ShowSetupPage, ShowEditorPage and
 * ShowConfirmPage print, mostly by comparing a whole page with text built from shared fragments.
 * Each fixture fills a values struct in SetUp, a test changes a few fields, and the fixture's
 * Shown helper renders into a fresh Output and returns out.text(). The fragments kHead, kMeta,
 * kFixedLinks, kAdminFooter and kEmptyList are spliced into several expected pages, so a change to
 * shared markup is made once in them rather than in each test. Smaller checks use Has to find one
 * fragment and EndsWith to test how a page closes.
 */
#include "render/admin_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "product_version.h"
#include "record_fixture.h"
#include "render/record_view.h"
#include "scratch_dir.h"
#include "text/output.h"

namespace vellumo {
namespace {

using std::string;

// The script path every fixture hands the renderer. The expected links below spell it out
// literally, so changing this constant alone makes them fail.
const string kScript = "/cgi-bin/Vellumo";
// The header lines of a page under the default settings.
const string kHead =
    "Content-type: text/html; charset=windows-1252\n"
    "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'\n"
    "X-Frame-Options: DENY\n"
    "X-Content-Type-Options: nosniff\n"
    "Referrer-Policy: same-origin\n\n"
    "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
    "<meta charset=\"windows-1252\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" TITLE=\"standard\">\n"
    "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n";
// Follows the title line in every full page. The generator meta line is built from
// vtest::kVersion, so the expected pages need no edit when the version changes.
const string kMeta =
    "<meta name=\"GENERATOR\" content=\"Vellumo " + vtest::kVersion + "\">\n"
    "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n"
    "</head>\n\n";

// A substring test for checks that pin one fragment rather than the whole page. An empty part is
// always found, so it would pass vacuously.
bool Has(const string& text, const string& part) { return text.find(part) != string::npos; }

// The values every administration page of the book "Family" shares.
template <class Values>
void FillFamily(Values& page) {
  page.title = "Family Book";
  page.scriptName = kScript;
  page.cssHref = "/css/Family.css";
  page.bookName = "Family";
  // The website shows up in the credit line of kAdminFooter and in the footers of the setup and
  // editor pages.
  page.website = "https://vellumo.org/";
}

// Fixture for ShowAdminPage. Each test starts from a book of one record shown at position 1.
class AdminPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillFamily(page_);
    // The lock token reappears as the value of the Lock form's hidden input in kFixedLinks. The
    // export, erase and delete-selected forms take their tokens from other fields.
    page_.lockToken = "T";
    Book(1, 1);
  }
  // The record the page is handed: the one at the position, when the book
  // has it.
  void Book(int records, int position) {
    page_.recordCount = records;
    page_.position = position;
    // Clearing comes first because page_ is reused: without it, a record from an earlier call
    // would stay when the new position is out of range.
    page_.record.reset();
    // The position must lie in 1..records. Book(0, 1) and Book(5, 7) therefore leave no record,
    // which is how the empty-book and past-the-count tests are set up.
    if (position >= 1 && position <= records) {
      // The record's name is "r" plus the position. Book(1, 1) gives SampleRecord("r1"), whose
      // identity kIdentityOfR1 the Delete link must carry.
      page_.record = NumberedRecord{position, SampleRecord("r" + std::to_string(position))};
    }
  }
  string Shown() {
    // A fresh Output on each call means two calls in one test each see only the current state of
    // page_, not text left from the first.
    Output out;
    ShowAdminPage(out, page_);
    return out.text();
  }

  // Shared by SetUp, Book and the tests. gtest builds a new fixture for each test, so changes do
  // not carry over.
  AdminPageValues page_;
};

// The links that end every record menu whatever the position: guestbook, home, the Lock form with
// the lock token, and setup. RecordMenu appends them after the part that depends on the position.
const string kFixedLinks =
    "&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family\">Guestbook</a>&nbsp;&nbsp;"
    "&nbsp;&nbsp;<a href=\"/\">Home</a>&nbsp;&nbsp;"
    "&nbsp;&nbsp;<form class=inline action=\"/cgi-bin/Vellumo?admin&lock&book=Family\" "
    "method=\"post\" enctype=\"multipart/form-data\"><input type=\"hidden\" name=\"token\" "
    "value=\"T\"><input type=\"submit\" value=\"Lock\"></form>&nbsp;&nbsp;"
    "&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?admin&setup&book=Family\">Setup</a>";
// The download forms, then the credit line.
const string kAdminFooter =
    "<div class=bookdata><form action=\"/cgi-bin/Vellumo?admin&export&book=Family\" "
    "method=\"post\" enctype=\"multipart/form-data\"><input type=\"hidden\" name=\"token\" "
    "value=\"\">Download every entry: <button type=\"submit\" name=\"format\" value=\"json\">JSON"
    "</button> <button type=\"submit\" name=\"format\" value=\"csv\">CSV</button></form>\n"
    "<form action=\"/cgi-bin/Vellumo?admin&erase&book=Family\" method=\"post\" "
    "enctype=\"multipart/form-data\"><input type=\"hidden\" name=\"token\" value=\"\">"
    "<label>Erase one person: <input type=\"text\" name=\"who\" "
    "placeholder=\"e-mail or client address\"></label> "
    "<input type=\"submit\" value=\"Show what would go\"></form>\n</div>\n"
    "<div class=menu><center><small>Vellumo " + vtest::kVersion +
    " - 14 December 2026 by the Vellumo developers"
    "&nbsp;&nbsp;&nbsp;<a href=\"https://vellumo.org/\" target=\"_blank\">https://vellumo.org/</a>"
    "</small></center>\n</div>\n"
    "</fieldset>\n</main>\n</body>\n</html>\n";

// The list of entries, with none to show.
const string kEmptyList =
    "<div class=entrylist>\n<h3>Entries</h3>\n"
    "<form class=search action=\"/cgi-bin/Vellumo\" method=\"get\">"
    "<input type=\"hidden\" name=\"book\" value=\"Family\">"
    "<input type=\"hidden\" name=\"admin\" value=\"\">"
    "<input type=\"search\" name=\"q\" value=\"\" "
    "aria-label=\"Search name, e-mail, address and text\" "
    "placeholder=\"Search name, e-mail, address and text\">"
    "<input type=\"submit\" value=\"Search\"></form>\n"
    "<form action=\"/cgi-bin/Vellumo?book=Family&admin&delete&selected\" method=\"post\" "
    "enctype=\"multipart/form-data\"><input type=\"hidden\" name=\"token\" value=\"\">\n"
    "<table class=entries>\n<tr><td></td><th>No.</th><th>Date</th><th>Name</th>"
    "<th>Address</th><th>Message</th></tr>\n"
    "</table>\n<input type=\"submit\" value=\"Delete selected\"></form>\n"
    "<p class=listmenu></p>\n</div>\n";

// Wraps the position-dependent links in the menu div and appends kFixedLinks. RecordMenu("") is
// the menu of an empty book.
string RecordMenu(const string& inner) {
  return "<div class=\"menu small\">\n" + inner + kFixedLinks + "</div>\n";
}

// The identities of SampleRecord's records by name: the first 8 bytes of the
// 16-byte BLAKE2b digest of the record's bytes, worked out apart from the
// program.
const string kIdentityOfR1 = "719FCCAED04D2B21";
// Identity of SampleRecord("r"), the record every PrintRecordMenu case builds. Every Delete link
// in that test carries it.
const string kIdentityOfR = "2CA2123E38625620";
// Identity of SampleRecord("Ann"). The list row's check box value carries it after the record
// number and a colon.
const string kIdentityOfAnn = "93C1B455F2B7D2D9";

// Pins the whole administration page of the default book, in order: header lines, title, legend
// reading "Record 1 of 1", menu, record table, empty entry list and footer.
TEST_F(AdminPageTest, PrintsTheWholePageInOrder) {
  // The table SampleRecord("r1") renders into. Its date, address and message come from the fixture
  // record.
  const string record =
      "<div align=\"center\"><table border=\"1\" cellspacing=\"0\" width=\"600\" "
      "bordercolor=\"#808080\">\n"
      "<tr>\n"
      "<td class=cellback width=\"100\">Date</td><td class=cellback width=\"500\">"
      "Sunday 5th June 2011 at 14:03:09</td></tr>\n"
      "<tr><td class=cellback width=\"100\">IP Address</td><td class=cellback width=\"500\">"
      "192.168.1.20</td></tr>\n"
      "<tr><td class=cellback width=\"100\">Name</td><td class=cellback width=\"500\">r1</td></tr>\n"
      "<tr><td class=cellback width=\"100\" valign=\"top\">Message</td>"
      "<td class=cellback width=\"500\">\nMessage of r1\n</td></tr>\n"
      "</table></div>\n"
      "<br>\n";
  // With a single record there is nothing newer or older. Newer Entry and Older Entry therefore
  // print as plain text, and only Delete is a link, carrying pos=1 and the identity of r1.
  EXPECT_EQ(Shown(), kHead +
                         "<title>Vellumo - Family Book - Administration</title>\n" + kMeta +
                         "<body class=pagebody>\n<main>\n"
                         "<fieldset><legend><h1>Administer Family - Family Book - "
                         "Record 1 of 1</h1></legend>\n"
                         "<h2><center>Guestbook Administration</center></h2>" +
                         RecordMenu("|&lt;&lt;&nbsp;&nbsp;Newer Entry&nbsp;&nbsp;"
                                    "&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&delete"
                                    "&pos=1&entry=" + kIdentityOfR1 + "&admin\">Delete</a>&nbsp;&nbsp;"
                                    "&nbsp;&nbsp;Older Entry&nbsp;&nbsp;&gt;&gt;|&nbsp;&nbsp;") +
                         record + kEmptyList + kAdminFooter);
}

TEST_F(AdminPageTest, EmptyBookShowsOnlyTheFixedLinks) {
  // No records: the legend must read Empty Database.
  Book(0, 1);
  string shown = Shown();
  EXPECT_TRUE(Has(shown, "<legend><h1>Administer Family - Family Book - Empty Database</h1>"
                         "</legend>\n"));
  // The footer has to follow the bare menu directly, so neither a record table nor an entry list
  // may be printed for an empty book.
  EXPECT_TRUE(Has(shown, "</h2>" + RecordMenu("") + kAdminFooter)) << shown;
}

// A locked book says so at the top, and its Guestbook link shows the book
// as visitors will see it once it is back.
TEST_F(AdminPageTest, LockedNoticeStandsAtTheTop) {
  // Setting locked alone makes the notice paragraph appear between the heading and the menu.
  page_.locked = true;
  string shown = Shown();
  EXPECT_TRUE(Has(shown, "<h2><center>Guestbook Administration</center></h2>"
                         "<p class=notice>Database \"Family\" is locked - use \"Unlock\" to unlock "
                         "it</p>\n<div class=\"menu small\">"));
  // After the lock itself, the banner alone says so.
  page_.notice = std::string(kLockedDoneNotice);
  // Even with the lock's own done notice set, the banner stands right before the menu.
  shown = Shown();
  EXPECT_TRUE(Has(shown, "unlock it</p>\n<div class=\"menu small\">"));
  // The done notice text itself must not be printed, so the page does not say the same thing
  // twice.
  EXPECT_FALSE(Has(shown, std::string(kLockedDoneNotice)));
  // A locked book's guestbook link goes to the admin preview instead of the plain book.
  EXPECT_TRUE(Has(shown, "<a href=\"/cgi-bin/Vellumo?book=Family&admin&preview\">Guestbook (as "
                         "visitors will see it)</a>"));
}

// The list under the record: a search box, a row with a check box for each
// entry, the button that deletes the ticked ones, the list's own pages.
TEST_F(AdminPageTest, TheListOfEntries) {
  // Three rows numbered 3, 2 and 1. The middle one is an empty EntryRecord, which the page skips.
  page_.list.records = {NumberedRecord{3, SampleRecord("Ann")}, NumberedRecord{2, EntryRecord{}},
                        NumberedRecord{1, SampleRecord("<b>Bob</b>")}};
  // The quote checks both escapes: &quot; in the search box's value attribute and %22 in the Older
  // link's query.
  page_.list.search = "a\"b";
  page_.list.found = 2;
  page_.list.olderStart = 5;
  // The delete-selected form carries this token, not the fixture's lock token T.
  page_.list.deleteToken = "D";
  const string shown = Shown();
  EXPECT_TRUE(Has(shown, "<input type=\"search\" name=\"q\" value=\"a&quot;b\""));
  EXPECT_TRUE(Has(shown, "<p>2 entries found</p>"));
  EXPECT_TRUE(Has(shown, "<form action=\"/cgi-bin/Vellumo?book=Family&admin&delete&selected\" "
                         "method=\"post\" enctype=\"multipart/form-data\"><input type=\"hidden\" "
                         "name=\"token\" value=\"D\">"));
  // Each row's check box value is its record number, a colon and the record's identity, as in "3:"
  // plus kIdentityOfAnn.
  EXPECT_TRUE(Has(shown, "name=\"e1\" value=\"3:" + kIdentityOfAnn + "\""));
  // An empty record has no row; the next row is e2.
  EXPECT_TRUE(Has(shown, "name=\"e2\" value=\"1:"));
  // Only two rows are printed, so the numbering stops at e2.
  EXPECT_FALSE(Has(shown, "name=\"e3\""));
  // Markup in a name is shown as text, not rendered.
  EXPECT_TRUE(Has(shown, "&lt;b&gt;Bob&lt;/b&gt;"));
  // The Older link keeps the record position 1, adds list=5 from olderStart and carries the search
  // as q.
  EXPECT_TRUE(Has(shown, "<a href=\"/cgi-bin/Vellumo?book=Family&admin&pos=1&list=5&q=a%22b\">"
                         "Older entries</a>"));
  // Only olderStart was set, so no link to newer entries appears.
  EXPECT_FALSE(Has(shown, "Newer entries"));
}

// The in-page message that ends a page once its header is out.
string ErrorBody(const string& message) {
  // Closes the fieldset, main, body and html itself, so a page ending with this has nothing after
  // the error. In Go Back, & is written as &amp;, unlike the menu links.
  return "<div class=errormessage>\n<div class=errortext role=\"heading\" aria-level=\"2\">" + message +
         "</div>\n<p class=errorlinks><a href=\"/cgi-bin/Vellumo?book=Family&amp;admin\">Go Back</a>"
         "&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"/\">Home</a></p>\n</div>\n"
         "</fieldset>\n</main>\n</body>\n</html>\n";
}

bool EndsWith(const string& text, const string& tail) {
  // Checking the sizes first keeps the compare offset from wrapping below zero when the text is
  // shorter than the tail.
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(AdminPageTest, APositionPastTheCountEndsThePageAfterTheMenu) {
  // Position 7 in a book of 5 leaves no record. The header and menu print, then the error closes
  // the page without an entry list or admin footer.
  Book(5, 7);
  string past = Shown();
  EXPECT_TRUE(EndsWith(past, "</div>\n" + ErrorBody("Error: Record 7 doesn't exist"))) << past;
}

TEST_F(AdminPageTest, TheNoticeOfTheLastChangeStandsAboveTheMenu) {
  page_.notice = "Entry <deleted>";
  // The notice is escaped and placed between the heading and the menu.
  EXPECT_TRUE(Has(Shown(), "</h2><p class=notice>Entry &lt;deleted&gt;</p>\n<div class=\"menu small\">"));
}

// Calls PrintRecordMenu directly to pin the menu of a twelve-record book at position 12, position
// 1 and position 6, and the menu of an empty book.
TEST(RecordMenu, LinksFollowThePosition) {
  // Jumps to the newest record, written as pos=last rather than a number.
  const string newest = "<a href=\"/cgi-bin/Vellumo?book=Family&prevrec&pos=last&admin\">"
                        "|&lt;&lt;</a>&nbsp;&nbsp;";
  // Newer means one position higher, through prevrec: at 6 the link goes to 7.
  auto newer = [](int pos) {
    return "<a href=\"/cgi-bin/Vellumo?book=Family&prevrec&pos=" + std::to_string(pos) +
           "&admin\">Newer Entry</a>&nbsp;&nbsp;";
  };
  // Delete names the shown position and the identity of SampleRecord("r").
  auto remove = [](int pos) {
    return "&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&delete&pos=" +
           std::to_string(pos) + "&entry=" + kIdentityOfR +
           "&admin\">Delete</a>&nbsp;&nbsp;";
  };
  // Older means one position lower, through nextrec, followed by a jump to position 1, the oldest.
  auto older = [](int pos) {
    return "&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&nextrec&pos=" +
           std::to_string(pos) +
           "&admin\">Older Entry</a>&nbsp;&nbsp;"
           "<a href=\"/cgi-bin/Vellumo?book=Family&prevrec&pos=1&admin\">&gt;&gt;|</a>"
           "&nbsp;&nbsp;";
  };
  // Shown in place of the Newer links at the highest position: the same words, with no links.
  const string newerInactive = "|&lt;&lt;&nbsp;&nbsp;Newer Entry&nbsp;&nbsp;";
  // Shown in place of the Older links at position 1.
  const string olderInactive = "&nbsp;&nbsp;Older Entry&nbsp;&nbsp;&gt;&gt;|&nbsp;&nbsp;";

  struct Case {
    int count, position;
    string expected;
  };
  // At 12 of 12 nothing is newer, so that half is plain text and Older points to 11. At 1 the
  // Older half is plain and Newer points to 2. At 6 both halves are links, to 7 and to 5. A count
  // of 0 leaves only the fixed links.
  const Case cases[] = {
      {12, 12, RecordMenu(newerInactive + remove(12) + older(11))},
      {12, 1, RecordMenu(newest + newer(2) + remove(1) + olderInactive)},
      {12, 6, RecordMenu(newest + newer(7) + remove(6) + older(5))},
      {0, 1, RecordMenu("")},
  };
  AdminPageValues page;
  FillFamily(page);
  page.lockToken = "T";
  for (const Case& c : cases) {
    Output out;
    page.recordCount = c.count;
    page.position = c.position;
    page.record.reset();
    // Only a non-empty book gets a record. At count 0 the menu must ignore the position of 1 it
    // was given.
    if (c.count > 0) page.record = NumberedRecord{c.position, SampleRecord("r")};
    PrintRecordMenu(out, page, "&admin");
    EXPECT_EQ(out.text(), c.expected) << c.position << " of " << c.count;
  }

  // Delete is offered only to the administration page, named in any case.
  Output upper;
  page.recordCount = 12;
  page.position = 6;
  page.record = NumberedRecord{6, SampleRecord("r")};
  // The suffix is written out as given, so the Delete link ends in &ADMIN and the check for it
  // ignores case.
  PrintRecordMenu(upper, page, "&ADMIN");
  EXPECT_TRUE(Has(upper.text(), "&ADMIN\">Delete</a>"));
  Output plain;
  // With an empty suffix no Delete link is printed, and each link ends right after its position,
  // as the Older link shows.
  PrintRecordMenu(plain, page, "");
  EXPECT_FALSE(Has(plain.text(), "Delete"));
  EXPECT_TRUE(Has(plain.text(), "&nextrec&pos=5\">Older Entry</a>"));
}

// One setup row: label cell with its hint, value cell. The label names the
// cell's field, when the cell holds one.
string SetupRow(const string& label, const string& hint, const string& cell) {
  // Takes the field name from the first name=" in the cell. Text boxes, check boxes and selects
  // therefore get a label whose for attribute matches, while link cells keep the bare label.
  const string::size_type at = cell.find("name=\"");
  string named = label;
  if (at != string::npos) {
    // 6 is the length of name=", so from points at the name's first character. For example,
    // TextCell("bt", …) gives for="bt".
    const string::size_type from = at + 6;
    named = "<label for=\"" + cell.substr(from, cell.find('"', from) - from) + "\">" + label +
            "</label>";
  }
  return "<tr>\n<td class=cellback width=\"30%\">" + named + "<br><small class=hint>" + hint +
         "</small></td>\n" + cell + "</tr>\n";
}
// id equals name, so the label's for attribute finds the input.
string TextCell(const string& name, const string& value) {
  return "<td class=cellback width=\"70%\"><input type=\"text\" name=\"" + name + "\" id=\"" + name +
         "\" size=\"30\" value=\"" + value + "\"></td>\n";
}
// checked="true" is written only when on is set. An unchecked box carries no checked attribute at
// all.
string CheckCell(const string& name, bool on) {
  return "<td class=cellback width=\"70%\"><input type=\"checkbox\" name=\"" + name + "\" id=\"" + name + "\"" +
         (on ? " checked=\"true\"" : "") + "></td>\n";
}
// In these links the action word comes before the book.
string LinkCell(const string& action, const string& text) {
  return "<td class=cellback width=\"70%\"><a href=\"/cgi-bin/Vellumo?admin&" + action +
         "&book=Family\">" + text + "</a></td>\n";
}

// Fixture for ShowSetupPage. Its settings give each kind of row a known value.
class SetupPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillFamily(page_);
    page_.settings.book.title = "Family Book";
    page_.settings.cssHref = "/css/Family.css";
    page_.settings.program.adminFilter = "127.0.0.1";
    page_.settings.program.setupFilter = "10.0.*";
    // Off here, so the Allow New Books box prints unchecked.
    page_.settings.program.allowNewBooks = false;
    page_.settings.book.host = "*";
    // Level 1 is the option the SMTP list must mark as selected.
    page_.settings.book.smtpAlertLevel = 1;
    // Becomes the hidden token input at the top of the form.
    page_.token = "T";
  }
  string Shown() {
    Output out;
    // The page must return 0 on every render. A nonzero result fails the calling test, but the
    // text is still returned for its own checks.
    EXPECT_EQ(ShowSetupPage(out, page_), 0);
    return out.text();
  }
  SetupPageValues page_;
};

TEST_F(SetupPageTest, PrintsTheWholeFormInOrder) {
  // Settings not set in SetUp show their defaults: 10 records per page, width 600, links, spam
  // blocking and the info frameset on, moderation off, held-entry alerts 0, and 30 days held.
  EXPECT_EQ(
      Shown(),
      kHead + "<title>Vellumo - Family Book - Setup Page</title>\n" + kMeta +
          "<body class=pagebody>\n"
          "<main class=css>\n"
          "<fieldset><legend><h1>Setup - Family Book</h1></legend>\n"
          "<form action=\"/cgi-bin/Vellumo?admin&book=Family&setup\" name=\"form\" "
          "method=\"POST\" enctype=\"multipart/form-data\">\n"
          "<input type=\"hidden\" name=\"token\" value=\"T\">\n"
          "<table border=\"1\" cellspacing=\"0\" width=\"600\" bordercolor=\"#808080\">\n" +
          SetupRow("Book Title", "The name this book's pages show.", TextCell("bt", "Family Book")) +
          SetupRow("Host URL",
                   "The web site this book belongs to, such as guests.example.org; * for any.",
                   TextCell("hu", "*")) +
          SetupRow("Admin IP Filter",
                   "Addresses that may administer this book: addresses, patterns such as "
                   "10.0.0.* and IPv6 prefixes, separated by spaces.",
                   TextCell("aif", "127.0.0.1")) +
          SetupRow("Setup IP Filter",
                   "Addresses that may also open this page and the list editors; empty: those of "
                   "the Admin IP Filter.",
                   TextCell("sif", "10.0.*")) +
          SetupRow("CSS URL",
                   "The style sheet the pages link: a path on this site or an http(s) address.",
                   TextCell("cs", "/css/Family.css")) +
          SetupRow("Records Per Page", "How many entries one page shows, 1 to 100.",
                   TextCell("rp", "10")) +
          SetupRow("Table Width (px)",
                   "How wide the pages' tables are on a large screen, 200 to 975.",
                   TextCell("tw", "600")) +
          SetupRow("SMTP Alert Level", "When the mail program is run for a new entry.",
                   "<td class=cellback width=\"70%\"><select name=\"sa\" id=\"sa\">\n"
                   "<option value=\"0\">(0) No email alerts</option>"
                   "<option value=\"1\" selected=\"selected\">(1) If email was input</option>"
                   "<option value=\"2\">(2) Alert on all events</option>"
                   "<option value=\"3\">(3) Prepare the mail, send nothing (a test)</option>"
                   "</select></td>\n") +
          SetupRow("Allow New Books",
                   "Whether administrators may start a book by asking for a new name (all books).",
                   CheckCell("ac", false)) +
          SetupRow("Allow Links", "Turn web and mail addresses in entries into links.",
                   CheckCell("al", true)) +
          SetupRow("Allow HTML",
                   "Let entries hold a few harmless HTML tags; otherwise a tag refuses the entry.",
                   CheckCell("ah", false)) +
          SetupRow("Block SPAM", "Refuse entries that hold a word of the keyword list.",
                   CheckCell("sf", true)) +
          SetupRow("Block HotMail", "Refuse e-mail addresses at hotmail.com.",
                   CheckCell("bh", false)) +
          SetupRow("Show Admin Link", "Show a link to the administration page under the guestbook.",
                   CheckCell("sl", false)) +
          SetupRow("Show Info Frameset",
                   "Draw the book's title and number of entries around its page.",
                   CheckCell("si", true)) +
          SetupRow("Show IP Addresses",
                   "Visitors see each signer's IP address; the administration page always shows "
                   "it.",
                   CheckCell("sip", false)) +
          SetupRow("Keep Short Addresses",
                   "New entries keep only the signer's network (IPv4 /24, IPv6 /48), not the whole "
                   "address.",
                   CheckCell("ksa", false)) +
          SetupRow("Moderation",
                   "Which entries wait in the list of held entries until you approve them.",
                   "<td class=cellback width=\"70%\"><select name=\"mo\" id=\"mo\">\n"
                   "<option value=\"off\" selected=\"selected\">(off) Every entry goes into the "
                   "book at once</option>"
                   "<option value=\"all\">(all) Every entry waits for approval</option>"
                   "<option value=\"rules\">(rules) Entries with links or hold words, and first "
                   "entries, wait</option></select></td>\n") +
          SetupRow("Held Entry Alerts",
                   "When the mail program is run for a held entry; the mail carries links that "
                   "approve or reject it.",
                   "<td class=cellback width=\"70%\"><select name=\"ha\" id=\"ha\">\n"
                   "<option value=\"0\" selected=\"selected\">(0) No alerts for held entries</option>"
                   "<option value=\"1\">(1) If email was input</option>"
                   "<option value=\"2\">(2) Alert on every held entry</option>"
                   "<option value=\"3\">(3) Prepare the mail, send nothing (a test)</option>"
                   "</select></td>\n") +
          SetupRow("Days Held", "How many days an entry may wait before it is dropped, 1 to 3650.",
                   TextCell("hd", "30")) +
          SetupRow("Hold Words", "The words and phrases that hold an entry back under the rules.",
                   LinkCell("holdwords", "Edit Hold Words")) +
          SetupRow("Spam Filter", "The words and phrases that the spam filter refuses.",
                   LinkCell("keywords", "Edit Spam Keywords")) +
          SetupRow("IP Blockfile", "The addresses that may not use the book at all.",
                   LinkCell("blockfilter", "Edit IP Blockfile")) +
          "<tr>\n"
          "<td class=cellback width=\"30%\" valign=\"middle\" align=\"center\">"
          "<input type=\"submit\" value=\" Submit \"></td>\n"
          "<td class=cellback width=\"70%\"><a href=\"/cgi-bin/Vellumo?book=Family&admin\">Go Back</a>"
          "</td>\n</tr>\n"
          "</table>\n</form>\n"
          "<div class=menu><small>Vellumo " + vtest::kVersion + " - by the Vellumo developers 2026"
          "&nbsp;&nbsp;&nbsp;<a href=\"https://vellumo.org/\" target=\"_blank\">Vellumo Website"
          "</a> - <a href=\"/cgi-bin/Vellumo?book=Family\">Guestbook</a> - "
          "<a href=\"/cgi-bin/Vellumo?book=Family&admin\">Administration Page</a></small>\n"
          "</div>\n"
          "</fieldset>\n"
          "</main>\n</body>\n</html>\n");
}

// A list selects the choice the stored value is, in any case; a value set
// by hand that is none of them shows as the choice it counts as (a misspelt
// moderation holds every entry, so it shows "all").
TEST_F(SetupPageTest, ListsSelectTheStoredChoice) {
  struct Case {
    const char* moderation;
    int alertLevel;
    const char* moderationShown;
    const char* levelShown;
  };
  const Case cases[] = {
      {"rules", 2, "rules", "2"}, {"ALL", 0, "all", "0"}, {"sometimes", 3, "all", "3"}};
  for (const Case& c : cases) {
    page_.settings.book.moderation = c.moderation;
    page_.settings.book.smtpAlertLevel = c.alertLevel;
    const string page = Shown();
    for (const auto& [list, value] : {std::pair<string, string>{"mo", c.moderationShown},
                                      std::pair<string, string>{"sa", c.levelShown}}) {
      // Cuts out one list from its select tag to the next </select>, so a selected mark in the
      // other list is not counted.
      const std::size_t select = page.find("<select name=\"" + list + "\" id=\"" + list + "\">");
      const string shown = page.substr(select, page.find("</select>", select) - select);
      // Finds the first selected mark in the list.
      const std::size_t first = shown.find(" selected=\"selected\"");
      EXPECT_TRUE(Has(shown, "<option value=\"" + value + "\" selected=\"selected\">"))
          << c.moderation << " " << list;
      // A second search, starting after the first mark, must find nothing, so exactly one option
      // is selected.
      EXPECT_EQ(shown.find(" selected=\"selected\"", first + 1), string::npos) << list;
    }
  }
}

// Labels, hints and choices are shown in the page's language, a number's
// hint with its row's range.
TEST_F(SetupPageTest, RowsSpeakThePagesLanguage) {
  // German labels, hints and option texts replace the English ones, while the field names stay the
  // same.
  page_.language = LanguageFromSetting("de");
  const string shown = Shown();
  // The hint carries the row's range, 1 to 100, and the value is still the default 10.
  EXPECT_TRUE(Has(shown, SetupRow("Einträge pro Seite", "Wie viele Einträge eine Seite zeigt, 1 bis 100.",
                                  TextCell("rp", "10"))));
  // The alert level 1 from SetUp stays selected in the translated list.
  EXPECT_TRUE(Has(shown, "<option value=\"1\" selected=\"selected\">(1) Wenn eine E-Mail-Adresse "
                         "angegeben wurde</option><option"));
}

// A stored value holding a quote or markup must neither end its attribute
// nor show as markup; the browser posts back the very characters.
TEST_F(SetupPageTest, ValuesInTheFormAreEscaped) {
  const string hostile = "a\"b'c<d>&e";
  // Quote, less-than, greater-than and ampersand become entities. The single quote stays, since
  // every value attribute is in double quotes.
  const string escaped = "a&quot;b'c&lt;d&gt;&amp;e";
  page_.settings.book.title = hostile;
  page_.settings.book.host = hostile;
  page_.settings.program.adminFilter = hostile;
  page_.settings.program.setupFilter = hostile;
  page_.settings.cssHref = hostile;
  string shown = Shown();
  // The five text fields the setup page fills from stored strings.
  for (const char* name : {"bt", "hu", "aif", "sif", "cs"}) {
    EXPECT_TRUE(Has(shown, TextCell(name, escaped))) << name;
  }
}

class EditorPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FillFamily(page_);
    // The heading is both the title's last part and the label above the text box.
    page_.heading = "Edit IP Blockfile";
    // The query word the form posts back to, as in ?admin&book=Family&blockfilter.
    page_.actionWord = "blockfilter";
    page_.token = "T";
  }
  string Shown() {
    Output out;
    EXPECT_EQ(ShowEditorPage(out, page_), 0);
    return out.text();
  }
  // What the text box holds.
  string Box() {
    string shown = Shown();
    // The box starts after the "> that closes the textarea's opening tag and ends at the first
    // </textarea> followed by a newline. A closing tag inside the list is escaped, as the previous
    // test checks, so it cannot end the box early.
    std::size_t start = shown.find("\">", shown.find("<textarea")) + 2;
    return shown.substr(start, shown.find("</textarea>\n") - start);
  }
  EditorPageValues page_;
};

TEST_F(EditorPageTest, PrintsTheWholePageWithTheListAsText) {
  // CR LF pairs become LF and a lone CR stays. An upper-case closing tag, markup, the ampersand
  // and the quote are escaped so the text stays inside the textarea.
  page_.listText = "10.0.0.1\r\n192.168.*\r\n</TEXTAREA><b>&\"\r\nlone\rreturn\n";
  EXPECT_EQ(Shown(),
            kHead + "<title>Vellumo - Family Book - Edit IP Blockfile</title>\n" + kMeta +
                "<body class=pagebody>\n"
                "<main class=css>\n"
                "<fieldset><legend><h1>Family Book</h1></legend>\n"
                "<h2><center><label for=\"text\">Edit IP Blockfile</label></center></h2>"
                "<form action=\"/cgi-bin/Vellumo?admin&book=Family&blockfilter\" name=\"form\" "
                "method=\"post\" enctype=\"multipart/form-data\">\n"
          "<input type=\"hidden\" name=\"token\" value=\"T\">\n"
                "<table border=\"1\" cellspacing=\"0\" width=\"600\" bordercolor=\"#808080\">\n"
                "<tr>\n"
                "<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">\n"
                "<textarea wrap=\"off\" name=\"text\" id=\"text\" rows=\"10\" cols=\"58\">"
                "10.0.0.1\n192.168.*\n&lt;/TEXTAREA&gt;&lt;b&gt;&amp;&quot;\nlone\rreturn\n"
                "</textarea>\n"
                "</td>\n"
                "</tr>\n"
                "<tr>\n"
                "<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">"
                "<input type=\"submit\" value=\" Save \">"
                "&nbsp;&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?admin&setup&book=Family\">Go Back</a>"
                "</td>\n"
                "</tr>\n"
                "</table>\n</form>\n"
                "<div class=menu><small>Vellumo " + vtest::kVersion +
                " - by the Vellumo developers 2026"
                "&nbsp;&nbsp;&nbsp;<a href=\"https://vellumo.org/\" target=\"_blank\">"
                "Vellumo Website</a></small>\n"
                "</div>\n"
                "</fieldset>\n"
                "</main>\n</body>\n</html>\n");
}

TEST_F(EditorPageTest, MissingFileGivesAnEmptyBoxSizedByTheTable) {
  // With listText unset the box is empty. The columns follow tableWidth: 58 for the default 600
  // and 95 for 975.
  EXPECT_TRUE(Has(Shown(), "cols=\"58\"></textarea>\n"));
  page_.tableWidth = 975;
  EXPECT_TRUE(Has(Shown(), "cols=\"95\"></textarea>\n"));
}

// A large list keeps every line, and a return at the very end stays.
TEST_F(EditorPageTest, LargeListsKeepEveryLine) {
  string file, box;
  // Lines of 8190, 8191, 8192 and 20000 characters lie around 8192, so a line split at that size
  // would show up as an extra break in the box.
  for (std::size_t cut : {8191u, 8192u, 8190u, 20000u}) {
    file += string(cut, 'x') + "\r\n";
    box += string(cut, 'x') + "\n";
  }
  // The closing lone CR with no LF after it must reach the box unchanged.
  file += "end\r";
  box += "end\r";
  page_.listText = file;
  EXPECT_EQ(Box(), box);
}

// The confirm page prints no header lines, unlike kHead.
TEST(ConfirmPage, RepeatsTheQueryWithConfirmation) {
  ConfirmPageValues page;
  page.message = "deletion of record 5 in \"Family\"\n";
  page.scriptName = kScript;
  page.queryString = "admin&delete&pos=5&book=Family";
  page.cssHref = "/css/Family.css";
  page.token = "T";
  page.cancelHref = "/cgi-bin/Vellumo?book=Family&admin&pos=5";
  {
    Output out;
    EXPECT_EQ(ShowConfirmPage(out, page), 0);
    // The query is escaped into the form action, and &confirm=yes is appended after the escaping.
    // The message goes into the question as given, quotes and newline included, and the cancel
    // link has its & escaped.
    EXPECT_EQ(out.text(),
              "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
              "<meta charset=\"windows-1252\">\n"
              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
              "<title>Vellumo - Confirm Action</title>\n"
              "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" "
              "TITLE=\"standard\">\n"
              "</head>\n<body class=confirmpage>\n<main>\n"
              "<form action=\"/cgi-bin/Vellumo?admin&amp;delete&amp;pos=5&amp;book=Family"
              "&confirm=yes\" name=\"form\" method=\"post\" enctype=\"multipart/form-data\">\n"
          "<input type=\"hidden\" name=\"token\" value=\"T\">\n"
              "<div class=question role=\"heading\" aria-level=\"1\">"
              "Click to confirm deletion of record 5 in \"Family\"\n</div>\n"
              "<p><input type=\"submit\" value=\" Confirm \">\n"
              "&nbsp;&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;pos=5\">"
              "Cancel</a></p>\n"
              "</form>\n"
              "</main>\n</body>\n</html>\n");
  }
  // A query that tries to close the action attribute and open a script element must come out as
  // entities inside the action.
  page.queryString = "book=x&delete&\"><script>alert(1)</script>";
  page.cssHref = "";
  Output out;
  ShowConfirmPage(out, page);
  // An empty CSS href still prints an empty HREF attribute rather than dropping the link.
  EXPECT_TRUE(Has(out.text(), "HREF=\"\" REL="));
  EXPECT_TRUE(Has(out.text(),
                  "?book=x&amp;delete&amp;&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"
                  "&confirm=yes\" name="));
}

}  // namespace
}  // namespace vellumo
