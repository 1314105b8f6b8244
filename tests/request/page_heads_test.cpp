// Every kind of page the program answers with, seen from outside: its header
// lines under each header setting and the opening of its document (the
// document type, then the character set and the viewport), so that browsers
// lay it out by today's rules, read its 8-bit text in the right character
// set and show it at a phone's own width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::kHeadOpening;
using vtest::kPageContentType;
using vtest::Response;

const std::string kFullPageOpening =
    std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + kHeadOpening;
const std::string kShortPageOpening = std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + kHeadOpening;

struct PageCase {
  const char* page;
  const char* query;
  const char* address;
  const std::string& opening;
  const char* title;
  bool administration;  // the answer carries the no-store line
};

struct HeaderSettings {
  const char* settings;
  std::vector<std::string> headers;
};

TEST(PageHeads, EveryKindOfPageDeclaresItsDocumentTypeCharacterSetAndViewport) {
  const PageCase pages[] = {
      {"guestbook", "", "127.0.0.1", kFullPageOpening, "Vellumo - Vellumo Guestbook", false},
      {"administration", "admin", "127.0.0.1", kFullPageOpening,
       "Vellumo - Vellumo Guestbook - Administration", true},
      {"setup", "admin&setup", "127.0.0.1", kFullPageOpening,
       "Vellumo - Vellumo Guestbook - Setup Page", true},
      {"keyword editor", "admin&keywords", "127.0.0.1", kFullPageOpening,
       "Vellumo - Vellumo Guestbook - Edit SPAM Keywords", true},
      {"block list editor", "admin&blockfilter", "127.0.0.1", kFullPageOpening,
       "Vellumo - Vellumo Guestbook - Edit IP Blockfile", true},
      {"confirmation", "admin&delete&pos=1", "127.0.0.1", kShortPageOpening,
       "Vellumo - Confirm Action", true},
      {"error", "admin", "10.0.0.9", kShortPageOpening, "Vellumo - Error Message", false},
  };
  const HeaderSettings variants[] = {
      {"", {kPageContentType}},
      {"[Config]\nRawCGI=True\n", {"HTTP/1.0 200 OK", kPageContentType}},
      {"[Config]\nSendHeader=False\n", {}},
  };
  for (const HeaderSettings& variant : variants) {
    for (const PageCase& c : pages) {
      const std::string trace = std::string(c.page) + " / " + variant.settings;
      AdminBook book(2, variant.settings);
      Response out = book.get(c.query, c.address);
      // The error page (a refused address) answers with its status.
      std::vector<std::string> headers = variant.headers;
      if (std::string(c.page) == "error" && !headers.empty()) {
        headers.front() = headers.size() == 2 ? "HTTP/1.0 403 Forbidden" : headers.front();
        if (headers.size() == 1) headers.insert(headers.begin(), "Status: 403 Forbidden");
      }
      if (!headers.empty()) headers = vtest::WithSecurityLines(headers, c.administration);
      EXPECT_EQ(out.headers, headers) << trace;
      EXPECT_EQ(out.body.substr(0, c.opening.size()), c.opening) << trace;
      EXPECT_NE(out.body.find(std::string("<title>") + c.title + "</title>"), std::string::npos)
          << trace;
    }
  }
}

// The help page is answered before the settings are read: its header is the
// built-in one whatever they say, and it links the default book's sheet.
TEST(PageHeads, HelpPageWearsThePageHeadWhateverTheSettingsSay) {
  for (const char* settings : {"", "[Config]\nRawCGI=True\nSendHeader=False\n"}) {
    AdminBook book(2, settings);
    Response out = book.get("help");
    EXPECT_EQ(out.exitStatus, 0) << settings;
    EXPECT_EQ(out.headers, vtest::WithSecurityLines({kPageContentType})) << settings;
    EXPECT_EQ(out.body.substr(0, kFullPageOpening.size()), kFullPageOpening) << settings;
    EXPECT_NE(out.body.find("<link TYPE=\"text/css\" HREF=\"/css/Vellumo.css\" "
                            "REL=\"stylesheet\" TITLE=\"standard\">\n"
                            "<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n"
                            "<title>Vellumo - Help</title>\n"),
              std::string::npos)
        << settings;
    const std::string ending = "</body>\n</html>\n";
    ASSERT_GE(out.body.size(), ending.size()) << settings;
    EXPECT_EQ(out.body.substr(out.body.size() - ending.size()), ending) << settings;
  }
}

// Entries are stored as the browser sent them, in the pages' character set:
// the page carries their bytes unchanged, and declares the set that reads them.
TEST(PageHeads, EightBitTextIsShownByteForByte) {
  AdminBook book(0);
  vtest::StoredEntry entry;
  entry.name = "Gr\xFC\xDF" "e";
  entry.message = "Gr\xFC\xDF" "e, caf\xE9 \x80 5";
  book.box.writeFile("Family.dat", vtest::RecordOf(entry));
  book.box.writeFile("Vellumo.ini", vtest::Ini("[Family]\nRecordCount=1\n"));
  Response out = book.get("");
  EXPECT_TRUE(out.hasHeader(kPageContentType));
  EXPECT_NE(out.body.find(">Gr\xFC\xDF" "e</td>"), std::string::npos);
  EXPECT_NE(out.body.find("Gr\xFC\xDF" "e, caf\xE9 \x80 5"), std::string::npos);
}

// An error page answers with the status that fits, so that search engines
// and monitors see a failure as one; the page shown is the same. Under
// RawCGI the status is the program's own first line.
TEST(PageHeads, ErrorPagesAnswerWithTheirStatus) {
  struct Case {
    const char* why;
    int entries;
    const char* settings;
    const char* query;
    const char* address;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"an address the filter refuses", 2, "", "admin", "10.0.0.9",
       {"Status: 403 Forbidden", kPageContentType}},
      {"a banned address", 2, "[Family]\nIPBlockFile=ban.txt\n", "", "10.0.0.9",
       {"Status: 403 Forbidden", kPageContentType}},
      {"a book that does not exist", -1, "", "", "10.0.0.9",
       {"Status: 404 Not Found", kPageContentType}},
      {"an offline book", 2, "[Family]\nLocked=True\n", "", "10.0.0.9",
       {"Status: 503 Service Unavailable", "Retry-After: 600", kPageContentType}},
      {"a record that does not exist", 0, "", "admin&delete", "127.0.0.1",
       {"Status: 404 Not Found", kPageContentType}},
      {"under RawCGI", 2, "[Config]\nRawCGI=True\n[Family]\nLocked=True\n", "", "10.0.0.9",
       {"HTTP/1.0 503 Service Unavailable", "Retry-After: 600", kPageContentType}},
  };
  for (const Case& c : cases) {
    AdminBook book(c.entries, c.settings);
    book.box.writeFile("ban.txt", "10.0.0.9\r\n");
    Response out = book.get(c.query, c.address);
    // Only the administrator's own error is an administration answer.
    EXPECT_EQ(out.headers, vtest::WithSecurityLines(c.headers, std::string(c.address) == "127.0.0.1"))
        << c.why;
    EXPECT_NE(out.body.find("<title>Vellumo - Error Message</title>"), std::string::npos) << c.why;
  }
  // A malformed request: a book name that is none.
  vtest::Sandbox box;
  EXPECT_EQ(box.get("book=a%21").headers,
            vtest::WithSecurityLines({"Status: 400 Bad Request", kPageContentType}));
}

}  // namespace
