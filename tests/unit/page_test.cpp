/*
 * Checks the text that the render functions write into an Output buffer: the header lines
 * PrintResponseHeader picks for each response kind and setting, the page head PrintPageHead
 * builds, the error page and message, a redirect, and the whole help page built from the product
 * banner. Expected strings are assembled from the shared constants below, so a change to the meta
 * lines or the security headers shows up in every test at once. The error page leaves its closing
 * tags in the Output's pageEnd, and FinishAnswer is what writes them, so that test calls it last.
 */
#include "render/page.h"

#include <gtest/gtest.h>

#include <string>

#include "product_version.h"
#include "support/product.h"
#include "text/output.h"

namespace vellumo {
namespace {

class PageTest : public ::testing::Test {};

// Every page of the program opens with these, after its own first tags.
const std::string kHeadLines =
    "<meta charset=\"windows-1252\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// The lines after the content type of every page under the default settings.
const std::string kSecurityLines =
    "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'\n"
    "X-Frame-Options: DENY\n"
    "X-Content-Type-Options: nosniff\n"
    "Referrer-Policy: same-origin\n";
// The content type, the security lines, then the blank line that ends the header block; page tests
// append the HTML after it.
const std::string kPageType = "Content-type: text/html; charset=windows-1252\n" + kSecurityLines + "\n";

// One row of the header table: the inputs handed to PrintResponseHeader and the exact text
// expected. expected points into strings owned by the test body, which must outlive the table.
struct HeaderCase {
  ResponseKind kind;
  bool sendHeader;
  bool rawCgi;
  int status;
  bool sendErrorHeaders;
  const char* expected;
};

TEST_F(PageTest, HeaderLinesFollowTheSettings) {
  // The program's pages name their character set; the administrator's help
  // index file goes out as it always has, kept out of other sites' frames.
  const std::string type = kPageType;
  // Under rawCgi the answer carries its own HTTP status line ahead of the same content type, and
  // it stays "200 OK" even for a 406 row.
  const std::string raw = "HTTP/1.0 200 OK\n" + type;
  const std::string notAcceptable = "Status: 406 Not Acceptable\n" + type;
  // The help index keeps its old header: no charset, and a policy of frame-ancestors only.
  const std::string plainType =
      "Content-type: text/html\n"
      "Content-Security-Policy: frame-ancestors 'none'\n"
      "X-Frame-Options: DENY\n"
      "X-Content-Type-Options: nosniff\n"
      "Referrer-Policy: same-origin\n\n";
  // A pointer into plainType; it stays valid only while plainType lives, which covers the whole
  // loop.
  const char* kPlainType = plainType.c_str();
  const std::string rawPlain = std::string("HTTP/1.0 200 OK\n") + kPlainType;
  // Traced rows: a 406 error page gives a Status line only with sendErrorHeaders set and rawCgi
  // off; with sendErrorHeaders off it gets the plain page type. A help page ignores rawCgi. The
  // help index is written even when sendHeader is false, and rawCgi still adds its status line
  // there.
  const HeaderCase cases[] = {
      {ResponseKind::kPage, true, false, 200, true, type.c_str()},
      {ResponseKind::kPage, true, true, 200, true, raw.c_str()},
      {ResponseKind::kPage, false, true, 200, true, ""},
      {ResponseKind::kErrorPage, true, false, 200, true, type.c_str()},
      {ResponseKind::kErrorPage, true, false, 406, true, notAcceptable.c_str()},
      {ResponseKind::kErrorPage, true, false, 406, false, type.c_str()},
      {ResponseKind::kErrorPage, true, true, 406, true, raw.c_str()},
      {ResponseKind::kErrorPage, false, false, 406, true, ""},
      {ResponseKind::kHelpPage, true, true, 200, true, type.c_str()},
      {ResponseKind::kHelpIndex, true, true, 200, true, rawPlain.c_str()},
      {ResponseKind::kHelpIndex, false, false, 200, true, kPlainType},
      {ResponseKind::kHelpIndex, false, true, 200, true, rawPlain.c_str()},
  };
  // Counts from 0, so a failure names the index of the failing row in cases.
  int row = 0;
  for (const HeaderCase& c : cases) {
    // A fresh Output per row, so text() holds only that row's header.
    Output out;
    out.sendHeader = c.sendHeader;
    AnswerHeaders headers;
    headers.rawCgi = c.rawCgi;
    PrintResponseHeader(out, c.kind, headers, c.status, c.sendErrorHeaders);
    EXPECT_EQ(out.text(), c.expected) << "row " << row++;
  }
}

TEST_F(PageTest, PageHeadWithStyleSheetAndSubtitle) {
  Output out;
  // Default AnswerHeaders give the full header first. The style sheet link comes before the icon,
  // and the title joins the product name, the book title and the subtitle with " - ".
  PrintPageHead(out, "/css/Family.css", "Family Book", "Administration", AnswerHeaders{});
  EXPECT_EQ(out.text(),
            kPageType +
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n" + kHeadLines +
            "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" TITLE=\"standard\">\n"
            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
            "<title>Vellumo - Family Book - Administration</title>\n"
            "<meta name=\"GENERATOR\" content=\"Vellumo " + vtest::kVersion + "\">\n"
            "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n"
            "</head>\n\n");
}

TEST_F(PageTest, PageHeadWithoutStyleSheetOrSubtitle) {
  Output out;
  // With sendHeader false no header lines are written, even though rawCgi is set below.
  out.sendHeader = false;
  AnswerHeaders raw;
  raw.rawCgi = true;
  // An empty style sheet drops its link, and an empty subtitle leaves a title of two parts.
  PrintPageHead(out, "", "Vellumo Guestbook", "", raw);
  EXPECT_EQ(out.text(),
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n" + kHeadLines +
            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
            "<title>Vellumo - Vellumo Guestbook</title>\n"
            "<meta name=\"GENERATOR\" content=\"Vellumo " + vtest::kVersion + "\">\n"
            "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n"
            "</head>\n\n");
}

TEST_F(PageTest, ErrorPageKeepsAnEmptyStyleSheetLinkAndPrintsTheMessageUnchanged) {
  Output out;
  // The message is printed as given, with its tags and its bare '&' and '%'. Only the back link is
  // escaped: "&admin" becomes "&amp;admin". The link HREF stays empty but is still written, after
  // the title.
  PrintErrorPage(out, AnswerHeaders{},
                 ErrorPageValues{"Offline<p><a href=\"x?a&b=100%\">admin</a>", "",
                                 "/cgi-bin/Vellumo?book=Family&admin", 200});
  EXPECT_EQ(out.text(),
            kPageType +
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n" + kHeadLines +
            "<title>Vellumo - Error Message</title>\n"
            "<link TYPE=\"text/css\" HREF=\"\" REL=\"stylesheet\" TITLE=\"standard\">\n"
            "</head>\n<body class=errorpage>\n<main>\n"
            "<div class=errormessage>\n<div class=errortext role=\"heading\" aria-level=\"1\">"
            "Offline<p><a href=\"x?a&b=100%\">admin</a></div>\n"
            "<p class=errorlinks><a href=\"/cgi-bin/Vellumo?book=Family&amp;admin\">Go Back</a>"
            "&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"/\">Home</a></p>\n</div>\n");
  // The page stays open for what follows it in the answer; the answer's
  // end closes it.
  EXPECT_EQ(out.pageEnd, "</main>\n</body>\n</html>\n");
  // Writes the closing tags held in pageEnd after the still-open message div, and empties pageEnd.
  FinishAnswer(out);
  EXPECT_EQ(out.pageEnd, "");
  // The error message's own closing div, followed by the tags that had been waiting in pageEnd.
  const std::string end = "</div>\n</main>\n</body>\n</html>\n";
  EXPECT_EQ(out.text().substr(out.text().size() - end.size()), end);
  // With nowhere known to go back to, Home alone; inside another page, the
  // message is a heading of the second level.
  Output bare;
  // A bare message with no header, to show what PrintErrorMessage writes by itself.
  bare.sendHeader = false;
  // An empty back link leaves only the Home link, and the text becomes a level-2 heading.
  PrintErrorMessage(bare, "Gone", "");
  EXPECT_EQ(bare.text(), "<div class=errormessage>\n<div class=errortext role=\"heading\" aria-level=\"2\">"
                         "Gone</div>\n<p class=errorlinks><a href=\"/\">Home</a></p>\n</div>\n");
}

TEST_F(PageTest, ARedirectCarriesTheSecurityLines) {
  Output out;
  AnswerHeaders headers;
  headers.noStore = true;
  // Status and Location come before the content type. noStore adds Cache-Control after the
  // security lines. The fallback body link escapes each '&' while the Location header keeps them
  // raw.
  PrintRedirect(out, headers, "/cgi-bin/Vellumo?book=Family&admin&done=locked");
  EXPECT_EQ(out.text(),
            "Status: 303 See Other\n"
            "Location: /cgi-bin/Vellumo?book=Family&admin&done=locked\n"
            "Content-type: text/html\n" + kSecurityLines +
            "Cache-Control: no-store\n\n"
            "<html><body><a href=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;done=locked\">"
            "Continue</a></body></html>\n");
}

// The help page is answered before any settings are read: the header of the
// built-in defaults whatever RawCGI says, and the default book's style sheet.
TEST_F(PageTest, HelpPageWearsThePageHeadAndPrintsEveryBannerLine) {
  Output out;
  // The banner prints one line per entry joined by "<br>\n", so the empty entries give the doubled
  // breaks. The website comes last as a link that opens in a new window.
  ShowHelpPage(out, BannerLines, kProductWebsite);
  EXPECT_EQ(out.text(),
            kPageType +
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n" + kHeadLines +
            "<link TYPE=\"text/css\" HREF=\"/css/Vellumo.css\" REL=\"stylesheet\" TITLE=\"standard\">\n"
            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
            "<title>Vellumo - Help</title>\n"
            "<meta name=\"GENERATOR\" content=\"Vellumo " + vtest::kVersion + "\">\n"
            "<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n"
            "</head>\n\n"
            "<body class=pagebody>\n"
            "<main class=css>\n"
            "<fieldset class=help><legend><h1>Vellumo: " + vtest::kVersion +
            " (CGI-mode) by the Vellumo developers, "
            "14 December 2026</h1></legend>\n"
            "<h2>Signing a guestbook</h2>\n"
            "<p>Fill in the form at the top of the book's page and press Submit. The form says "
            "whether the book takes web addresses (URLs) and HTML code in a message.</p>\n<ul>\n"
            "<li>Name: required. Up to 30 characters are kept.</li>\n"
            "<li>Email (Optional): an e-mail address, up to 30 characters. When you give one, your "
            "name on the page becomes a link that writes to it, written so that address harvesters "
            "find none.</li>\n"
            "<li>Message: required. Up to 4096 characters are kept; a book takes only a few links in "
            "one message.</li>\n</ul>\n"
            "<h2>What happens to what you write</h2>\n"
            "<p>Your entry is shown publicly on the book's page: your name, the date and time, and "
            "your message. A book may hold new entries back until its administrator approves them; "
            "such an entry appears once it is approved.</p>\n"
            "<p>The book keeps the address your computer connected from (or only its network) with "
            "your entry; visitors do not see it unless the book shows addresses. The book's event "
            "log records it too, with the date, the time and your browser's name, and keeps only "
            "its latest events. The administrator can delete your entry, or erase everything your "
            "e-mail or client address left in the book.</p>\n"
            "<p class=banner>\n"
            "Vellumo " + vtest::kVersion + " - by the Vellumo developers 2026<br>\n<br>\n"
            "A small CGI guestbook for Linux web servers<br>\n<br>\n"
            "Runs under Apache httpd, lighttpd and nginx (with fcgiwrap)<br>\n<br>\n"
            "Your configuration is stored in Vellumo.ini<br>\n<br>\n"
            "Syntax: http://&lt;your-host&gt;/cgi-bin/Vellumo[?help]<br>\n<br>\n"
            "<a href=\"https://vellumo.org/\" target=\"_blank\">https://vellumo.org/</a>\n"
            "</p>\n"
            "</fieldset>\n</main>\n</body>\n</html>\n");
}

TEST(Product, BannerOpensWithTheCreditLine) {
  // Entry 0 is the credit line; each odd index after it is an empty separator line, which the help
  // page test relies on.
  EXPECT_EQ(BannerLines.at(0), "Vellumo " + vtest::kVersion + " - by the Vellumo developers 2026");
  for (std::size_t i = 1; i < BannerLines.size(); i += 2) EXPECT_EQ(BannerLines.at(i), "") << i;
}

}  // namespace
}  // namespace vellumo
