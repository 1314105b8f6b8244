/*
 * Checks the guestbook page and the refilled entry form by rendering them into an Output and
 * comparing the text. A fixture fills GuestbookPageValues with a two-entry book, a token and links
 * on, and each test changes a few settings, calls Shown, and looks for exact fragments or, in one
 * test, the whole page. Shared strings hold the menu, the trap field and a record's table as the
 * page prints them, so all tests expect the same form of each. The last test ties the footer's
 * credit line to the console banner.
 */
#include "render/guestbook_page.h"

#include <gtest/gtest.h>

#include <string>

#include "product_version.h"
#include "record_fixture.h"
#include "render/credit_line.h"
#include "support/product.h"
#include "text/output.h"

namespace vellumo {
namespace {

using std::string;

class GuestbookPageTest : public ::testing::Test {
 protected:
  // A position of 2 with recordCount 2 puts the newest entry first; this is why kMenu's next links
  // carry pos=1 and the admin link carries pos=2.
  void SetUp() override {
    page_.title = "Family Book";
    page_.recordCount = 2;
    page_.position = 2;
    page_.allowLinks = true;
    page_.showAdminLink = true;
    page_.scriptName = "/cgi-bin/Vellumo";
    page_.bookName = "Family";
    page_.cssHref = "/css/Family.css";
    page_.website = string(kProductWebsite);
    page_.token = "T1";
    WriteBook(2);
  }

  // The page's records as the store hands them: newest first from the
  // position.
  void WriteBook(int records) {
    page_.records.clear();
    // Counts down from records, at most ten numbers and never below 1: WriteBook(2) gives records
    // 2 then 1, and WriteBook(0) leaves the list empty.
    for (int n = records; n >= 1 && n > records - 10; --n) {
      page_.records.push_back(NumberedRecord{n, SampleRecord("r" + std::to_string(n))});
    }
  }

  // Renders into a fresh Output each time, so a test can change page_ and call Shown again.
  string Shown() {
    Output out;
    ShowGuestbookPage(out, page_);
    return out.text();
  }

  GuestbookPageValues page_;
};

// True when part appears anywhere in text; most tests look for fragments rather than the whole
// page.
bool Has(const string& text, const string& part) { return text.find(part) != string::npos; }

// The menu for this fixture: there is no earlier page, so Previous Page is plain text, Home goes
// to the site root, and both next links go to pos=1.
const string kMenu =
    "<div class=\"menu small\">|&lt;&lt;&nbsp;&nbsp;Previous Page&nbsp;&nbsp;"
    "<a href=\"/\">&nbsp;&nbsp;Home&nbsp;&nbsp;</a>&nbsp;&nbsp;"
    "<a href=\"/cgi-bin/Vellumo?book=Family&next&pos=1\">Next Page</a>&nbsp;&nbsp;"
    "<a href=\"/cgi-bin/Vellumo?book=Family&next&pos=1\">&gt;&gt;|</a>"
    "</div>\n";

// The trap field for scripts, as every entry form carries it.
const string kTrapField =
    "<div class=\"hp\" aria-hidden=\"true\">Leave this empty: <input type=\"text\" "
    "name=\"homepage\" value=\"\" tabindex=\"-1\" autocomplete=\"off\" aria-hidden=\"true\">"
    "</div>\n";

// SampleRecord's record of the name as the guestbook shows it, without
// the address.
string ShownRecord(const string& name) {
  // The date and the "Message of" text come from SampleRecord; the name appears both in the Name
  // row and inside the message.
  return "<div align=\"center\"><table border=\"1\" cellspacing=\"0\" width=\"600\" "
         "bordercolor=\"#808080\">\n"
         "<tr>\n"
         "<td class=cellback width=\"100\">Date</td><td class=cellback width=\"500\">"
         "Sunday 5th June 2011 at 14:03:09</td></tr>\n"
         "<tr><td class=cellback width=\"100\">Name</td><td class=cellback width=\"500\">" +
         name + "</td></tr>\n"
         "<tr><td class=cellback width=\"100\" valign=\"top\">Message</td>"
         "<td class=cellback width=\"500\">\nMessage of " + name + "\n</td></tr>\n"
         "</table></div>\n"
         "<br>\n";
}

TEST_F(GuestbookPageTest, PrintsTheWholePageInOrder) {
  // Records appear newest first, r2 before r1, between the two copies of the menu.
  const string records = ShownRecord("r2") + ShownRecord("r1");
  // Compares the entire output: CGI headers with the security policy, the head with the feed link,
  // the form with its token and trap field, both menus around the records, and the footer with the
  // admin link.
  EXPECT_EQ(Shown(),
            "Content-type: text/html; charset=windows-1252\n"
            "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
            "form-action 'self'; base-uri 'none'; frame-ancestors 'none'\n"
            "X-Frame-Options: DENY\n"
            "X-Content-Type-Options: nosniff\n"
            "Referrer-Policy: same-origin\n\n"
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
            "<meta charset=\"windows-1252\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" "
            "TITLE=\"standard\">\n"
            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
            "<link rel=\"alternate\" type=\"application/atom+xml\" title=\"Family Book\" "
            "href=\"/cgi-bin/Vellumo?book=Family&amp;feed\">\n"
            "<title>Vellumo - Family Book</title>\n"
            "<meta name=\"GENERATOR\" content=\"Vellumo " + vtest::kVersion + "\">\n"
            "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n"
            "</head>\n\n"
            "<body class=pagebody>\n"
            "<main class=css>\n"
            "<fieldset><legend><h1>Family Book (2 entries)</h1></legend>\n"
            "<form action=\"/cgi-bin/Vellumo?book=Family\" name=\"form\" method=\"post\" "
            "enctype=\"multipart/form-data\">\n"
            "<input type=\"hidden\" name=\"token\" value=\"T1\">\n" +
                kTrapField +
                "<table border=\"1\" cellspacing=\"0\" width=\"600\" bordercolor=\"#808080\">\n"
            "<tr>\n"
            "<td class=cellback width=\"100\"><label for=\"name\">Name</label></td>\n"
            "<td class=cellback width=\"500\"><input type=\"text\" name=\"name\" id=\"name\" size=\"30\">"
            "</td>\n"
            "</tr>\n"
            "<tr>\n"
            "<td class=cellback width=\"100\"><label for=\"email\">Email (Optional)</label></td>\n"
            "<td class=cellback width=\"500\"><input type=\"text\" name=\"email\" id=\"email\" size=\"30\">"
            "</td>\n"
            "</tr>\n"
            "<tr>\n"
            "<td class=cellback width=\"100\"><label for=\"message\">Message</label></td>\n"
            "<td class=cellback width=\"500\"><textarea name=\"message\" id=\"message\" cols=\"55\" rows=\"3\">"
            "</textarea></td>\n"
            "</tr>\n"
            "<tr>\n"
            "<td class=cellback width=\"100\" valign=\"middle\" align=\"center\">"
            "<input type=\"submit\" value=\" Submit \"></td>\n"
            "<td class=cellback width=\"500\" align=\"center\">"
            "URLs are  allowed&nbsp;-&nbsp;HTML code is not allowed</td>\n"
            "</tr>\n"
            "</table>\n"
            "</form>\n" +
                kMenu + records + kMenu +
                "<div class=menu><small>Vellumo " + vtest::kVersion +
                " - by the Vellumo developers 2026"
                " - <a href=\"https://vellumo.org/\" target=\"_blank\">Vellumo Website</a>"
                " - <a href=\"/cgi-bin/Vellumo?book=Family&admin&pos=2\">Administration Page</a>"
                "</small></div>\n"
                "</fieldset>\n"
                "</main>\n</body>\n</html>\n");
}

TEST_F(GuestbookPageTest, EmptyBookShowsFormAndFooterWithoutMenus) {
  page_.recordCount = 0;
  page_.position = 1;
  WriteBook(0);
  string shown = Shown();
  EXPECT_TRUE(Has(shown, "<legend><h1>Family Book (0 entries)</h1></legend>"));
  EXPECT_FALSE(Has(shown, "<div class=\"menu small\">"));
  EXPECT_FALSE(Has(shown, "<div align=\"center\"><table"));
  EXPECT_TRUE(Has(shown, "<textarea name=\"message\""));
  EXPECT_TRUE(Has(shown, "</small></div>\n</fieldset>\n</main>\n"));
}

// The signers' addresses are the administrator's unless the book shows
// them.
TEST_F(GuestbookPageTest, AddressesOnlyWhenTheBookShowsThem) {
  EXPECT_FALSE(Has(Shown(), "IP Address"));
  page_.showAddresses = true;
  const string shown = Shown();
  // The address row that SampleRecord's records show once showAddresses is set.
  const string row = "IP Address</td><td class=cellback width=\"500\">192.168.1.20</td>";
  EXPECT_TRUE(Has(shown, row));
  EXPECT_NE(shown.find(row, shown.find(">r2</td>")), string::npos);  // on both records
}

TEST_F(GuestbookPageTest, WithoutTheFrameNoFieldsetAndNoHomeLink) {
  // Without the frame, the fieldset and the Home link go, which leaves six blanks between Previous
  // Page and the next link, and main closes right after the footer.
  page_.showFrame = false;
  string shown = Shown();
  EXPECT_FALSE(Has(shown, "fieldset"));
  EXPECT_FALSE(Has(shown, "Home"));
  EXPECT_TRUE(Has(shown, "Previous Page&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a href="));
  // The page's heading is there for screen readers alone.
  EXPECT_TRUE(Has(shown, "<main class=css>\n<h1 class=offscreen>Family Book</h1>\n<form action="));
  EXPECT_TRUE(Has(shown, "</small></div>\n</main>\n</body>\n</html>\n"));
}

// The signature is the day's: its value for a given day and key is checked
// where the clock stands still (PostSignature.KnownValues, and
// Viewing.SignedFormFollowsTheSignatureKey); here, that the form's action
// carries sixteen hex digits of it.
TEST_F(GuestbookPageTest, SignedFormCarriesASignature) {
  // securePost with a key adds a sig parameter to the form action; only its form is checked here,
  // upper-case hex digits followed by the closing quote.
  page_.securePost = true;
  page_.signatureKey = "our own key";
  const string shown = Shown();
  const string action = "<form action=\"/cgi-bin/Vellumo?book=Family&sig=";
  const std::size_t at = shown.find(action);
  ASSERT_NE(at, string::npos);
  const string signature = shown.substr(at + action.size(), 16);
  EXPECT_EQ(signature.find_first_not_of("0123456789ABCDEF"), string::npos) << signature;
  // The eight characters after the digits must close the attribute, so the signature is exactly
  // sixteen digits long.
  EXPECT_EQ(shown.substr(at + action.size() + 16, 8), "\" name=\"");
}

TEST_F(GuestbookPageTest, NoticeStandsAboveTheForm) {
  EXPECT_FALSE(Has(Shown(), "class=notice"));
  // The notice is escaped as text, so its <b> prints as &lt;b&gt;, and it stands between the
  // legend and the form.
  page_.notice = "Thank you <b>";
  EXPECT_TRUE(Has(Shown(), "</legend>\n<p class=notice>Thank you &lt;b&gt;</p>\n<form action="));
}

// A refused post's form gives back what was sent, as text: nothing in it can
// end a value or the box and become markup.
TEST(EntryFormAgain, GivesBackWhatWasSentEscaped) {
  // Each sent value holds quotes, angle brackets or an ampersand, and the signature is given
  // ready-made, to be joined to the action after sig=.
  EntryFormValues form;
  form.scriptName = "/cgi-bin/Vellumo";
  form.bookName = "Family";
  form.signature = "0123456789ABCDEF";
  form.token = "T2";
  form.name = "Ann \"<b>\" & Co";
  form.email = "ann@example.org\"><script>";
  form.message = "\nfirst line\n</textarea><script>x()</script> & more";
  Output out;
  PrintEntryFormAgain(out, form);
  const string shown = out.text();
  // The signature is printed as given, and the token and trap field follow the form tag just as on
  // the full page.
  EXPECT_TRUE(Has(shown, "<form action=\"/cgi-bin/Vellumo?book=Family&sig=0123456789ABCDEF\" "));
  EXPECT_TRUE(Has(shown, "<input type=\"hidden\" name=\"token\" value=\"T2\">\n" + kTrapField));
  EXPECT_TRUE(Has(shown, "name=\"name\" id=\"name\" size=\"30\" value=\"Ann &quot;&lt;b&gt;&quot; &amp; Co\">"));
  EXPECT_TRUE(Has(shown, "value=\"ann@example.org&quot;&gt;&lt;script&gt;\">"));
  // A browser drops the first line break after the opening tag: the
  // message's own first line break gets one in front of it.
  EXPECT_TRUE(Has(shown, "rows=\"3\">\n\nfirst line\n&lt;/textarea&gt;&lt;script&gt;x()"
                         "&lt;/script&gt; &amp; more</textarea>"));
  // No raw script tag may survive from either the email or the message.
  EXPECT_FALSE(Has(shown, "<script>"));
  // The refilled form closes the main block and the document itself.
  EXPECT_TRUE(Has(shown, "</form>\n</main>\n</body>\n</html>\n"));
}

TEST_F(GuestbookPageTest, FooterLinksFollowTheSettings) {
  // The help link uses the bookname parameter rather than book, and it appears only once helpIndex
  // is set.
  const string help = " - <a href=\"/cgi-bin/Vellumo?bookname=Family&helpindex\">Help</a>";
  const string admin = "Administration Page";
  EXPECT_FALSE(Has(Shown(), help));

  page_.helpIndex = "/srv/help.htm";
  page_.showAdminLink = false;
  string shown = Shown();
  // With help set, the link sits between the year of the credit line and the website link; with
  // the admin link off, the website link ends the footer.
  EXPECT_TRUE(Has(shown, "2026" + help + " - <a href=\"https://vellumo.org/\""));
  EXPECT_FALSE(Has(shown, admin));
  EXPECT_TRUE(Has(shown, "Vellumo Website</a></small></div>\n"));
}

TEST_F(GuestbookPageTest, TableWidthSizesFormAndRecords) {
  // A table width of 975 gives 875 for the second column of the form and the records, 89 textarea
  // columns, and the full 975 for each record table.
  page_.tableWidth = 975;
  string shown = Shown();
  EXPECT_TRUE(Has(shown, "width=\"875\"><input type=\"text\" name=\"name\""));
  EXPECT_TRUE(Has(shown, "cols=\"89\" rows=\"3\""));
  EXPECT_TRUE(Has(shown, "<div align=\"center\"><table border=\"1\" cellspacing=\"0\" "
                         "width=\"975\""));
  EXPECT_TRUE(Has(shown, "<td class=cellback width=\"875\">r2</td>"));
}

TEST_F(GuestbookPageTest, HintsSayWhatTheBookAllows) {
  struct Case {
    bool links, html;
    string hint;
  };
  // Where the book allows something, the hint keeps the double space left by the missing "not";
  // each row sets both flags, so no row inherits the one before it.
  const Case cases[] = {
      {false, false, "URLs are not allowed&nbsp;-&nbsp;HTML code is not allowed"},
      {true, true, "URLs are  allowed&nbsp;-&nbsp;HTML code is  allowed"},
      {false, true, "URLs are not allowed&nbsp;-&nbsp;HTML code is  allowed"},
  };
  for (const Case& c : cases) {
    page_.allowLinks = c.links;
    page_.allowHTML = c.html;
    EXPECT_TRUE(Has(Shown(), "align=\"center\">" + c.hint + "</td>\n")) << c.hint;
  }
}

// The footers and the console banner must name the same version and maker.
TEST(CreditLine, FootersSayWhatTheBannerSays) {
  // The credit line must match the first banner line word for word; the release form puts a day
  // before the maker instead of ending with the year.
  EXPECT_EQ(CreditLine(), "Vellumo " + vtest::kVersion + " - by the Vellumo developers 2026");
  EXPECT_EQ(CreditLine(), BannerLines[0]);
  EXPECT_EQ(ReleaseCreditLine(),
            "Vellumo " + vtest::kVersion + " - 14 December 2026 by the Vellumo developers");
}

}  // namespace
}  // namespace vellumo
