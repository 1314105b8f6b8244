// Every spelling of a book's name that decodes to it ("Family%", "%46amily",
// "Famil%79") is that book, with that book's settings: its address filters,
// block list, site binding, offline switch and form signature hold under
// every one of them, and no spelling opens a section of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::EntryForm;
using vtest::FormPost;
using vtest::IniSections;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

const std::vector<std::string> kSpellings = {"Family", "Family%", "Family%%", "%46amily",
                                             "Famil%79", "%46%61%6D%69%6C%79", "Fam%69ly%"};

bool Has(const Response& out, const std::string& text) {
  return out.output.find(text) != std::string::npos;
}

TEST(BookNameSpelling, AdministrationIsGuardedUnderEverySpelling) {
  for (const std::string& spelling : kSpellings) {
    AdminBook book(3, "[Family]\nRecordCount=3\nAdminFilter=10.1.1.1\n");
    Request view;
    view.query = "admin&book=" + spelling;
    Response out = book.box.run(view);
    EXPECT_EQ(out.exitStatus, 1) << spelling;
    EXPECT_TRUE(Has(out, "IP address \"127.0.0.1\" is not permitted to access this page"))
        << spelling;
    // A confirmed deletion sent straight away changes nothing either.
    Request deletion = view;
    deletion.method = "POST";
    deletion.query = "admin&delete&pos=2&confirm=yes&book=" + spelling;
    deletion.contentType = vtest::MultipartType();
    deletion.body = vtest::MultipartBody({});
    deletion.env = {{"HTTP_ORIGIN", "http://localhost"}};
    EXPECT_EQ(book.box.run(deletion).exitStatus, 1) << spelling;
    EXPECT_EQ(vtest::EntryNames(book.box.readFile("Family.dat")),
              "Visitor 1,Visitor 2,Visitor 3")
        << spelling;
  }
}

TEST(BookNameSpelling, VisitorsMeetTheBooksSettingsUnderEverySpelling) {
  struct Case {
    const char* what;
    const char* settings;
    const char* refusal;
    bool post;
  };
  const Case cases[] = {
      {"offline", "[Family]\nLocked=True\n", "The guestbook is temporarily offline", false},
      {"bound to a site", "[Family]\nHost=guests.example.org\n", "doesn't belong to website",
       false},
      {"its own block list", "[Family]\nIPBlockFile=family-block.txt\n",
       "is blocked from access to this page", false},
      {"signed forms", "[Family]\nSecurePost=True\n", "Your session has timed-out", true},
      {"free mail refused", "[Family]\nBlockHotmail=True\n", "The email address is invalid", true},
  };
  for (const Case& c : cases) {
    for (const std::string& spelling : kSpellings) {
      const std::string trace = std::string(c.what) + " / " + spelling;
      SignedBook book(c.settings);
      book.box.writeFile("family-block.txt", "10.0.0.9\r\n");
      Request r = FormPost(EntryForm("Ann", "ann@hotmail.com", "Hello"), vtest::kVisitor,
                           "book=" + spelling);
      if (!c.post) {
        r.method = "GET";
        r.body.clear();
      }
      Response out = c.post ? book.run(r) : book.box.run(r);
      EXPECT_TRUE(Has(out, c.refusal)) << trace;
      EXPECT_EQ(book.data(), vtest::BookOf(3)) << trace;
    }
  }
}

// A visitor's request never writes a section of its own: 28 spellings later
// the settings file holds the sections it held.
TEST(BookNameSpelling, NoSpellingOpensASection) {
  AdminBook book(3, "[Family]\nRecordCount=3\n");
  for (int i = 0; i < 4; ++i) {
    for (const std::string& spelling : kSpellings) {
      Request r;
      r.query = "book=" + spelling;
      r.remoteAddr = "10.0.0.9";
      EXPECT_EQ(book.box.run(r).exitStatus, 0) << spelling;
    }
  }
  EXPECT_EQ(IniSections(book.ini()), std::vector<std::string>{"[Family]"});
}

// Requests for books that do not exist, from anyone, leave no file behind:
// their events go to the default book's log.
TEST(BookNameSpelling, MadeUpBooksLeaveNoFiles) {
  vtest::Sandbox box;
  box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nAdminFilter=127.0.0.1\n"));
  for (const char* address : {"10.0.0.9", "127.0.0.1"}) {
    for (int n = 0; n < 20; ++n) {
      Request r;
      r.query = "book=Junk" + std::to_string(n);
      r.remoteAddr = address;
      box.run(r);
    }
  }
  EXPECT_EQ(box.files(),
            (std::vector<std::string>{"Vellumo-keywords.txt", "Vellumo-secret.key", "Vellumo.csv",
                                      "Vellumo.ini"}));
  EXPECT_EQ(IniSections(box.readFile("Vellumo.ini")), std::vector<std::string>{"[Config]"});
}

}  // namespace
