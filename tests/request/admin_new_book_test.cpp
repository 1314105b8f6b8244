// A book that has no data file yet: the first visit asks for confirmation
// (and already opens the book's section), the confirmation saves the book's
// settings, binds it to the site it was created through and writes the
// welcome record.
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

TEST(AdminNewBook, FirstVisitAsksAndOpensTheSection) {
  AdminBook book(-1, "[Config]\nAdminFilter=127.0.0.1\n");
  Response out = book.get("pos=3");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.headers, std::vector<std::string>{"Content-type: text/html"});
  EXPECT_EQ(out.body,
            "<html><head><title>Vellumo - Confirm Action</title>\n"
            "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" "
            "TITLE=\"standard\">\n</head><body>\n"
            "<center><b><br><br><br><br><form action=\"/cgi-bin/Vellumo?book=Family&amp;pos=3"
            "&confirm=yes\" name=\"form\" method=\"post\" enctype=\"multipart/form-data\">\n"
            "Click to confirm creation of database<p>" +
                book.box.path("Family.dat") +
                "<p>For new book \"Family\"\n</a><br><br>\n"
                "<input TYPE=\"submit\" VALUE=\" Confirm \" />\n"
                "&nbsp;&nbsp;&nbsp;<a href=\"javascript:history.back()\">Cancel</a></form>\n"
                "</body></html>");
  EXPECT_EQ(vtest::IniKeys(book.ini(), "Family"), std::vector<std::string>{"RecordCount"});
  EXPECT_EQ(IniValue(book.ini(), "Family", "RecordCount"), "0");
  EXPECT_FALSE(book.box.exists("Family.dat"));
  EXPECT_FALSE(book.box.exists("Family.csv"));
}

TEST(AdminNewBook, ConfirmationCreatesTheBookBoundToItsSite) {
  struct Case {
    std::optional<std::string> httpHost;
    const char* method;
    const char* boundTo;
  };
  const Case cases[] = {
      {"localhost", "GET", "*"},
      {"LocalHost", "POST", "*"},
      {"127.0.0.1", "GET", "*"},
      // The local machine on another port is still the local machine.
      {"localhost:8080", "GET", "*"},
      {"127.0.0.1:38955", "GET", "*"},
      {"127.0.0.10", "GET", "127.0.0.10"},
      {std::nullopt, "GET", "*"},
      {"", "GET", "*"},
      {"guests.example.org", "POST", "guests.example.org"},
      {"Guests.Example.org:8080", "GET", "Guests.Example.org:8080"},
      // A host that the settings file would cut short is not bound: the book
      // would refuse the very site it was made for.
      {"guests.example.org;x", "GET", "*"},
  };
  for (const Case& c : cases) {
    const std::string trace = c.httpHost.value_or("(absent)") + " " + c.method;
    AdminBook book(-1, "[Family]\nSMTPAlertLevel=2\nTitle=Our Family\n");
    Request r;
    r.query = "book=Family&confirm=YES";
    r.method = c.method;
    r.host = c.httpHost;
    if (std::string(c.method) == "POST") {
      r.contentType = vtest::MultipartType();
      r.body = vtest::MultipartBody({});
    }
    Response out = book.box.run(r);
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_NE(out.body.find("<legend><b>Our Family (1 entries)</b></legend>"), std::string::npos)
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
    EXPECT_EQ(IniValue(ini, "Config", "AllowNewBooks"), "True") << trace;
    EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
  }
}

TEST(AdminNewBook, BookBoundAtCreationRefusesOtherSites) {
  AdminBook book(-1);
  Request create;
  create.query = "book=Family&confirm=yes";
  create.host = "guests.example.org";
  EXPECT_EQ(book.box.run(create).exitStatus, 0);
  Request elsewhere;
  elsewhere.query = "book=Family";
  elsewhere.host = "other.example.net";
  Response out = book.box.run(elsewhere);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_NE(out.body.find("doesn't belong to website \"other.example.net\""), std::string::npos);
}

}  // namespace
