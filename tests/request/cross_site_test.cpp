// Requests that the administrator's browser was made to send by another site,
// or by an image on this one: every action that would change something is a
// post of this site's own form with its token, refuses everything else and
// changes nothing then, while the administrator's own forms and everything
// that changes nothing still work.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::ErrorPage;
using vtest::FormField;
using vtest::IniValue;
using vtest::kFamilyCss;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;

constexpr const char* kAgent = "TestAgent/1.0";
constexpr const char* kRefusal =
    "This request was not made from this guestbook's own pages<p>Nothing was changed";
constexpr const char* kEvent = "Cross-Site-Denied";
constexpr const char* kSettings = "[Family]\nRecordCount=3\nLocked=False\n";
constexpr const char* kBlockList = "10.9.9.9\r\n";
constexpr const char* kKeywords = "casino\r\n";

using Headers = std::map<std::string, std::optional<std::string>>;

// One action that changes something, the page whose form asks for it, and
// how to tell that it did.
struct ChangingAction {
  const char* name;
  int entries;  // -1: the book has no data file yet
  const char* settings;
  const char* page;
  const char* query;
  std::vector<FormField> fields;
  std::function<bool(const AdminBook&)> changed;
};

const std::vector<ChangingAction>& ChangingActions() {
  static const std::vector<ChangingAction> actions = {
      {"lock", 3, kSettings, "admin", "admin&lock", {},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Locked") == "True"; }},
      {"unlock", 3, "[Family]\nRecordCount=3\nLocked=True\n", "admin", "unlock&admin", {},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Locked") == "False"; }},
      // The confirmation page's form names the entry: its action is sent.
      {"deletion", 3, kSettings, "admin&delete&pos=2", "", {},
       [](const AdminBook& b) { return vtest::EntryNames(b.box.readFile("Family.dat")) ==
                                       "Visitor 1,Visitor 3"; }},
      {"setup save", 3, kSettings, "admin&setup", "admin&setup", {{"bt", "Taken"}, {"aif", "*"}},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Title") == "Taken"; }},
      {"block list save", 3, kSettings, "admin&blockfilter", "admin&blockfilter", {{"text", ""}},
       [](const AdminBook& b) { return b.box.readFile("Vellumo-ipblock.txt").empty(); }},
      {"keyword list save", 3, kSettings, "admin&keywords", "admin&keywords", {{"text", ""}},
       [](const AdminBook& b) { return b.box.readFile("Vellumo-keywords.txt").empty(); }},
      {"new book", -1, "", "pos=1", "confirm=yes", {},
       [](const AdminBook& b) { return b.box.exists("Family.dat"); }},
  };
  return actions;
}

// What Chromium sends with a form of the administrator's own page.
const Headers kOwnForm = {{"HTTP_SEC_FETCH_SITE", "same-origin"},
                          {"HTTP_SEC_FETCH_DEST", "document"},
                          {"HTTP_ORIGIN", "http://localhost"}};

// The book of the action, with both lists in place.
struct ActionBook {
  explicit ActionBook(const ChangingAction& action) : book(action.entries, action.settings) {
    book.box.writeFile("Vellumo-ipblock.txt", kBlockList);
    book.box.writeFile("Vellumo-keywords.txt", kKeywords);
  }
  // The token of the action's own page, taken with the settings left as
  // they were.
  std::string token(const ChangingAction& action) const {
    const std::string settings = book.ini();
    const std::string token = book.tokenFor(action.page);
    book.box.writeFile("Vellumo.ini", settings);
    return token;
  }
  Response send(const ChangingAction& action, const Headers& headers, const std::string& token,
                const std::string& address = "127.0.0.1", long long now = vtest::kDefaultNow) const {
    Request r;
    r.query = *action.query ? std::string("book=Family&") + action.query
                            : vtest::FormAction(book.get(action.page).body);
    r.remoteAddr = address;
    r.env = headers;
    r.now = std::to_string(now);
    r.method = "POST";
    r.contentType = vtest::MultipartType();
    std::vector<FormField> fields{{"token", token}};
    fields.insert(fields.end(), action.fields.begin(), action.fields.end());
    r.body = vtest::MultipartBody(fields);
    return book.box.run(r);
  }
  // Every file beside the program with its content; the log, the site
  // secret, and the empty lock files that settings writes leave, are left
  // out.
  std::vector<std::string> files() const {
    std::vector<std::string> contents;
    for (const std::string& name : book.box.files()) {
      const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
      if (name != "Family.csv" && name != "Vellumo.csv" && name != "Vellumo-secret.key" && !lock) {
        contents.push_back(name + ":" + book.box.readFile(name));
      }
    }
    return contents;
  }
  // The log that refusals for this book go to: the default book's while
  // the book has no data file.
  std::string log(const ChangingAction& action) const {
    return book.box.readFile(action.entries < 0 ? "Vellumo.csv" : "Family.csv");
  }
  AdminBook book;
};

// What browsers send for requests that other sites' pages, or images and
// scripts anywhere, make. The web server's host is "localhost". A request
// that says nothing of where it came from is refused too: every browser
// says it of a form it posts.
const std::vector<Headers>& ForeignHeaders() {
  static const std::vector<Headers> headers = {
      {},
      {{"HTTP_SEC_FETCH_SITE", "cross-site"}, {"HTTP_SEC_FETCH_DEST", "document"}},
      {{"HTTP_SEC_FETCH_SITE", "same-site"}, {"HTTP_ORIGIN", "http://localhost:9999"}},
      {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_SEC_FETCH_DEST", "image"}},
      {{"HTTP_SEC_FETCH_SITE", "Same-Origin"}, {"HTTP_SEC_FETCH_DEST", "Empty"}},
      {{"HTTP_ORIGIN", "http://localhost:9999"}},
      {{"HTTP_ORIGIN", "null"}},
      {{"HTTP_REFERER", "http://localhost@evil.example/page"}},
  };
  return headers;
}

std::string Describe(const Headers& headers) {
  std::string text;
  for (const auto& [name, value] : headers) text += " " + name + "=" + value.value_or("");
  return text;
}

void ExpectRefusedAndUnchanged(const ActionBook& book, const ChangingAction& action,
                               const Response& out, const std::vector<std::string>& before,
                               const char* message, const char* event,
                               const std::string& trace) {
  EXPECT_EQ(out.exitStatus, 1) << trace;
  // An administration answer: its "Go Back" leads to the administration page.
  EXPECT_EQ(out.headers,
            vtest::WithSecurityLines({"Status: 403 Forbidden", vtest::kPageContentType}, true))
      << trace;
  EXPECT_EQ(out.body, ErrorPage(kFamilyCss, message, vtest::kBackToAdmin)) << trace;
  // One line, the event's, whatever its date.
  const std::string log = book.log(action);
  const std::string line = LogLine("127.0.0.1", event, kAgent);
  EXPECT_EQ(log.substr(std::min(log.size(), std::size_t{24})), line.substr(24)) << trace;
  EXPECT_TRUE(book.files() == before) << trace;
}

// Even with a good token: a page elsewhere cannot read one, but the headers
// alone must refuse it too.
TEST(CrossSite, EveryChangeFromElsewhereIsRefusedAndChangesNothing) {
  for (const ChangingAction& action : ChangingActions()) {
    for (const Headers& headers : ForeignHeaders()) {
      const std::string trace = action.name + Describe(headers);
      ActionBook book(action);
      const std::string token = book.token(action);
      const std::vector<std::string> before = book.files();
      Response out = book.send(action, headers, token);
      ExpectRefusedAndUnchanged(book, action, out, before, kRefusal, kEvent, trace);
    }
  }
}

// A form that did not come from this site's own page for this action and
// this book is refused, whatever its headers say.
TEST(CrossSite, EveryChangeNeedsItsOwnFormsToken) {
  for (const ChangingAction& action : ChangingActions()) {
    ActionBook book(action);
    const std::string good = book.token(action);
    ActionBook otherSite(action);  // another installation: another secret
    const std::string forged = good.substr(0, good.size() - 1) + (good.back() == 'A' ? "B" : "A");
    const std::vector<std::pair<const char*, std::string>> tokens = {
        {"no token", ""},
        {"not a token", "1306936989-xyz"},
        {"one character changed", forged},
        {"another installation's", otherSite.token(action)},
        {"another action's", book.book.tokenFor("admin&blockfilter")},
    };
    for (const auto& [why, token] : tokens) {
      if (std::string(action.name) == "block list save" && std::string(why) == "another action's") {
        continue;
      }
      const std::string trace = std::string(action.name) + ": " + why;
      const std::vector<std::string> before = book.files();
      Response out = book.send(action, kOwnForm, token);
      ExpectRefusedAndUnchanged(book, action, out, before, kRefusal, kEvent, trace);
      book.book.box.remove(action.entries < 0 ? "Vellumo.csv" : "Family.csv");
    }
  }
}

// A token is good for a day: a page left open longer is loaded again.
TEST(CrossSite, ADayOldFormHasExpired) {
  for (const ChangingAction& action : ChangingActions()) {
    ActionBook book(action);
    const std::string token = book.token(action);
    const std::vector<std::string> before = book.files();
    Response out = book.send(action, kOwnForm, token, "127.0.0.1", vtest::kDefaultNow + 86401);
    ExpectRefusedAndUnchanged(
        book, action, out, before,
        "This page has expired<p>Load it again and repeat what you did; nothing was changed",
        "Form-Expired", action.name);
  }
}

// The administrator's own forms in Chromium, and browsers that send only
// Origin or Referer.
TEST(CrossSite, OwnFormsChange) {
  const std::vector<Headers> own = {
      kOwnForm,
      {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_SEC_FETCH_DEST", "document"},
       {"HTTP_ORIGIN", "http://localhost"}, {"HTTP_REFERER", "http://localhost/cgi-bin/Vellumo"}},
      {{"HTTP_ORIGIN", "HTTP://LocalHost"}},
      {{"HTTP_REFERER", "http://localhost/cgi-bin/Vellumo?book=Family&admin"}},
      // The server's own name, and a host that is an address.
      {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_HOST", "guests.example"},
       {"SERVER_NAME", "Guests.Example"}},
      {{"HTTP_ORIGIN", "http://127.0.0.1:8080"}, {"HTTP_HOST", "127.0.0.1:8080"},
       {"SERVER_NAME", "guests.example"}},
  };
  for (const ChangingAction& action : ChangingActions()) {
    for (const Headers& headers : own) {
      const std::string trace = action.name + Describe(headers);
      ActionBook book(action);
      Response out = book.send(action, headers, book.token(action));
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_TRUE(action.changed(book.book)) << trace;
      EXPECT_EQ(book.log(action).find(kEvent), std::string::npos) << trace;
    }
  }
}

// A client whose address may not ask is refused for its address first.
TEST(CrossSite, AddressRefusalComesFirst) {
  const ChangingAction& lock = ChangingActions().front();
  ActionBook book(lock);
  Response out = book.send(lock, ForeignHeaders()[1], "", "10.0.0.9");
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(book.book.box.readFile("Family.csv"), LogLine("10.0.0.9", "Lock-Denied", kAgent));
}

// A GET never changes anything, so links, images and addresses from
// anywhere only ever show a page: a lock or an unlock shows the
// administration page, a deletion or a book that carries "confirm=yes" the
// confirmation page, a book that does not exist yet its confirmation and
// nothing else. Visitors sign the book from wherever they found it.
TEST(CrossSite, WhatChangesNothingIsNotRefused) {
  struct Case {
    const char* method;
    int entries;
    const char* query;
    const char* shows;
  };
  const Case cases[] = {
      {"GET", 3, "admin&pos=2", "Guestbook Administration"},
      {"GET", 3, "admin&lock", "Guestbook Administration"},
      {"GET", 3, "admin&unlock&lock", "Guestbook Administration"},
      {"GET", 3, "admin&setup", "Setup Page"},
      {"GET", 3, "admin&keywords", "Edit SPAM Keywords"},
      {"GET", 3, "admin&delete&pos=2&confirm=yes", "Click to confirm deletion of record 2"},
      {"GET", -1, "confirm=yes", "Click to confirm creation of database"},
      {"GET", 3, "pos=2", "Visitor 2"},
      {"POST", 3, "", "Ann was here"},
  };
  for (const Case& c : cases) {
    for (const Headers& headers : ForeignHeaders()) {
      const std::string trace = std::string(c.method) + " " + c.query + Describe(headers);
      AdminBook book(c.entries, kSettings);
      const std::string ini = book.ini();
      const std::string data = book.box.readFile("Family.dat");
      Request r;
      r.query = std::string("book=Family&") + c.query;
      r.method = c.method;
      r.env = headers;
      if (std::string(c.method) == "POST") {
        r.remoteAddr = "10.0.0.9";
        r.contentType = vtest::MultipartType();
        r.body = vtest::MultipartBody({{"name", "Ann"}, {"email", ""}, {"message", "Ann was here"}});
      }
      Response out = book.box.run(r);
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_NE(out.body.find(c.shows), std::string::npos) << trace;
      EXPECT_EQ(book.box.readFile("Family.csv").find(kEvent), std::string::npos) << trace;
      if (std::string(c.method) == "GET") {
        EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), IniValue(ini, "Family", "Locked"))
            << trace;
        EXPECT_EQ(book.box.readFile("Family.dat"), data) << trace;
      }
    }
  }
}

}  // namespace
