// A book that has no data file yet: the first visit asks for confirmation
// and writes nothing, the confirmation saves the book's settings, binds it to
// the site it was created through and writes the welcome record.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::EntryNames;
using vtest::IniValue;
using vtest::Request;
using vtest::Response;

// A visit, or an address that carries "confirm=yes" (only the confirmation
// page's POST creates the book), asks; an administrator who then cancels
// leaves the settings file as it was.
TEST(AdminNewBook, FirstVisitAsksAndWritesNothing) {
  for (const char* query : {"pos=3", "confirm=YES"}) {
    AdminBook book(-1, "[Config]\nAdminFilter=127.0.0.1\n");
    const std::string ini = book.ini();
    Response out = book.get(query);
    EXPECT_EQ(out.exitStatus, 0) << query;
    EXPECT_EQ(out.headers, vtest::WithSecurityLines({vtest::kPageContentType}, true)) << query;
    EXPECT_EQ(vtest::WithoutTokens(out.body),
              std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + vtest::kHeadOpening +
                  "<title>Vellumo - Confirm Action</title>\n"
              "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" "
              "TITLE=\"standard\">\n</head>\n<body class=confirmpage>\n<main>\n"
              "<form action=\"/cgi-bin/Vellumo?book=Family&amp;" +
                  std::string(query) +
                  "&confirm=yes\" name=\"form\" method=\"post\" "
                  "enctype=\"multipart/form-data\">\n"
                  "<input type=\"hidden\" name=\"token\" value=\"\">\n"
                  "<div class=question role=\"heading\" aria-level=\"1\">"
                  "Click to confirm creation of database<p>" +
                  book.box.path("Family.dat") +
                  "<p>For new book \"Family\"\n</div>\n"
                  "<p><input type=\"submit\" value=\" Confirm \">\n"
                  "&nbsp;&nbsp;&nbsp;<a href=\"/\">Cancel</a></p>\n</form>\n"
                  "</main>\n</body>\n</html>\n")
        << query;
    EXPECT_EQ(book.ini(), ini) << query;
    EXPECT_FALSE(book.box.exists("Family.dat")) << query;
    EXPECT_FALSE(book.box.exists("Family.csv")) << query;
  }
}

// The confirmation page's answer, as Chromium sends it: the query again
// with "&confirm=yes", posted with the page's token. The web server knows
// itself by the host's name.
Request Confirmation(const AdminBook& book, std::optional<std::string> httpHost) {
  const std::string serverName = httpHost.value_or("").substr(0, httpHost.value_or("").find(':'));
  Request page;
  page.query = "book=Family";
  page.host = httpHost;
  page.env = {{"SERVER_NAME", serverName}};
  const std::string token = vtest::TokenOn(book.box.run(page).body);
  Request r;
  r.method = "POST";
  r.query = "book=Family&confirm=YES";
  r.host = std::move(httpHost);
  r.contentType = vtest::MultipartType();
  r.body = vtest::MultipartBody({{"token", token}});
  r.env = {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_SEC_FETCH_DEST", "document"},
           {"SERVER_NAME", serverName}};
  return r;
}

TEST(AdminNewBook, ConfirmationCreatesTheBookBoundToItsSite) {
  struct Case {
    std::optional<std::string> httpHost;
    const char* boundTo;
  };
  const Case cases[] = {
      {"localhost", "*"},
      {"LocalHost", "*"},
      {"127.0.0.1", "*"},
      // The local machine on another port is still the local machine.
      {"localhost:8080", "*"},
      {"127.0.0.1:38955", "*"},
      {"127.0.0.10", "127.0.0.10"},
      {std::nullopt, "*"},
      {"", "*"},
      {"guests.example.org", "guests.example.org"},
      {"Guests.Example.org:8080", "Guests.Example.org:8080"},
      // A host that the settings file would cut short is not bound: the book
      // would refuse the very site it was made for.
      {"guests.example.org;x", "*"},
  };
  for (const Case& c : cases) {
    const std::string trace = c.httpHost.value_or("(absent)");
    AdminBook book(-1, "[Family]\nSMTPAlertLevel=2\nTitle=Our Family\n");
    Response answer = book.box.run(Confirmation(book, c.httpHost));
    EXPECT_EQ(answer.exitStatus, 0) << trace;
    EXPECT_EQ(vtest::LocationOf(answer), "/cgi-bin/Vellumo?book=Family&pos=1&done=created") << trace;
    Request shown;
    shown.query = "book=Family&pos=1&done=created";
    shown.host = c.httpHost;
    Response out = book.box.run(shown);
    EXPECT_NE(out.body.find("<legend><h1>Our Family (1 entry)</h1></legend>"), std::string::npos)
        << trace;
    EXPECT_NE(out.body.find("Vellumo author"), std::string::npos) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Vellumo author") << trace;
    const std::string ini = book.ini();
    EXPECT_EQ(IniValue(ini, "Family", "Host"), c.boundTo) << trace;
    EXPECT_EQ(IniValue(ini, "Family", "SMTPAlertLevel"), "0") << trace;
    EXPECT_EQ(IniValue(ini, "Family", "RecordCount"), "1") << trace;
    EXPECT_EQ(IniValue(ini, "Family", "Locked"), "False") << trace;
    EXPECT_EQ(IniValue(ini, "Family", "Title"), "Our Family") << trace;
    EXPECT_EQ(IniValue(ini, "Family", "DataFile"), book.box.path("Family.dat")) << trace;
    // Its own log, though events went to the default book's before it existed.
    EXPECT_EQ(IniValue(ini, "Family", "LogFile"), book.box.path("Family.csv")) << trace;
    EXPECT_EQ(IniValue(ini, "Config", "AllowNewBooks"), "True") << trace;
    EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
  }
}

TEST(AdminNewBook, BookBoundAtCreationRefusesOtherSites) {
  AdminBook book(-1);
  EXPECT_EQ(book.box.run(Confirmation(book, "guests.example.org")).exitStatus, 0);
  Request elsewhere;
  elsewhere.query = "book=Family";
  elsewhere.host = "other.example.net";
  Response out = book.box.run(elsewhere);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_NE(out.body.find("doesn't belong to website \"other.example.net\""), std::string::npos);
}

}  // namespace
