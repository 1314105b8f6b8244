// Requests that the administrator's browser was made to send by another site,
// or by an image on this one: every action that would change something
// refuses them and changes nothing, while the administrator's own pages, a
// command-line client and everything that changes nothing still work.
#include <gtest/gtest.h>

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

// One action that changes something, and how to tell that it did.
struct ChangingAction {
  const char* name;
  int entries;  // -1: the book has no data file yet
  const char* settings;
  bool post;
  const char* query;
  std::vector<FormField> fields;
  std::function<bool(const AdminBook&)> changed;
};

const std::vector<ChangingAction>& ChangingActions() {
  static const std::vector<ChangingAction> actions = {
      {"lock", 3, kSettings, false, "admin&lock", {},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Locked") == "True"; }},
      {"unlock", 3, "[Family]\nRecordCount=3\nLocked=True\n", false, "unlock&admin", {},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Locked") == "False"; }},
      {"deletion", 3, kSettings, true, "admin&delete&pos=2&confirm=yes", {},
       [](const AdminBook& b) { return vtest::EntryNames(b.box.readFile("Family.dat")) ==
                                       "Visitor 1,Visitor 3"; }},
      {"setup save", 3, kSettings, true, "admin&setup", {{"bt", "Taken"}, {"aif", "*"}},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "Title") == "Taken"; }},
      {"block list save", 3, kSettings, true, "admin&blockfilter", {{"text", ""}},
       [](const AdminBook& b) { return b.box.readFile("Vellumo-ipblock.txt").empty(); }},
      {"keyword list save", 3, kSettings, true, "admin&keywords", {{"text", ""}},
       [](const AdminBook& b) { return b.box.readFile("Vellumo-keywords.txt").empty(); }},
      {"new book", -1, "", true, "confirm=yes", {},
       [](const AdminBook& b) { return b.box.exists("Family.dat"); }},
      // The first visit to a new book opens its section.
      {"new book's section", -1, "", false, "pos=1", {},
       [](const AdminBook& b) { return IniValue(b.ini(), "Family", "RecordCount") == "0"; }},
  };
  return actions;
}

// The book of the action, with both lists in place.
struct ActionBook {
  explicit ActionBook(const ChangingAction& action) : book(action.entries, action.settings) {
    book.box.writeFile("Vellumo-ipblock.txt", kBlockList);
    book.box.writeFile("Vellumo-keywords.txt", kKeywords);
  }
  Response send(const ChangingAction& action, const Headers& headers,
                const std::string& address = "127.0.0.1") const {
    Request r;
    r.query = std::string("book=Family&") + action.query;
    r.remoteAddr = address;
    r.env = headers;
    if (action.post) {
      r.method = "POST";
      r.contentType = vtest::MultipartType();
      r.body = vtest::MultipartBody(action.fields);
    }
    return book.box.run(r);
  }
  // Every file beside the program with its content; the log, and the
  // empty lock files that settings writes leave, are left out.
  std::vector<std::string> files() const {
    std::vector<std::string> contents;
    for (const std::string& name : book.box.files()) {
      const bool lock = name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0;
      if (name != "Family.csv" && !lock) contents.push_back(name + ":" + book.box.readFile(name));
    }
    return contents;
  }
  AdminBook book;
};

// What browsers send for requests that other sites' pages, or images and
// scripts anywhere, make. The web server's host is "localhost".
const std::vector<Headers>& ForeignHeaders() {
  static const std::vector<Headers> headers = {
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

TEST(CrossSite, EveryChangeIsRefusedAndChangesNothing) {
  for (const ChangingAction& action : ChangingActions()) {
    for (const Headers& headers : ForeignHeaders()) {
      const std::string trace = action.name + Describe(headers);
      ActionBook book(action);
      const std::vector<std::string> before = book.files();
      Response out = book.send(action, headers);
      EXPECT_EQ(out.exitStatus, 1) << trace;
      EXPECT_EQ(out.headers, std::vector<std::string>{"Content-type: text/html"}) << trace;
      EXPECT_EQ(out.body, ErrorPage(kFamilyCss, kRefusal)) << trace;
      EXPECT_EQ(book.book.box.readFile("Family.csv"), LogLine("127.0.0.1", kEvent, kAgent))
          << trace;
      EXPECT_TRUE(book.files() == before) << trace;
    }
  }
}

// The administrator's own pages in Chromium (an address typed, a link or a
// form of the page), browsers that send only Origin or Referer, and a client
// that sends none of these headers.
TEST(CrossSite, OwnPagesAndCommandLineClientsChange) {
  const std::vector<Headers> own = {
      {},
      {{"HTTP_SEC_FETCH_SITE", "none"}, {"HTTP_SEC_FETCH_DEST", "document"}},
      {{"HTTP_SEC_FETCH_SITE", "same-origin"}, {"HTTP_SEC_FETCH_DEST", "document"},
       {"HTTP_ORIGIN", "http://localhost"}, {"HTTP_REFERER", "http://localhost/cgi-bin/Vellumo"}},
      {{"HTTP_ORIGIN", "HTTP://LocalHost"}},
      {{"HTTP_REFERER", "http://localhost/cgi-bin/Vellumo?book=Family&admin"}},
  };
  for (const ChangingAction& action : ChangingActions()) {
    for (const Headers& headers : own) {
      const std::string trace = action.name + Describe(headers);
      ActionBook book(action);
      Response out = book.send(action, headers);
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_TRUE(action.changed(book.book)) << trace;
      EXPECT_EQ(book.book.box.readFile("Family.csv").find(kEvent), std::string::npos) << trace;
    }
  }
}

// A client whose address may not ask is refused for its address first.
TEST(CrossSite, AddressRefusalComesFirst) {
  const ChangingAction& lock = ChangingActions().front();
  ActionBook book(lock);
  Response out = book.send(lock, ForeignHeaders().front(), "10.0.0.9");
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(book.book.box.readFile("Family.csv"), LogLine("10.0.0.9", "Lock-Denied", kAgent));
}

// Pages and forms change nothing, so links from anywhere still lead to them;
// so does a link or an image that carries "confirm=yes" to a deletion,
// which only brings the confirmation page back. Visitors sign the book from
// wherever they found it.
TEST(CrossSite, WhatChangesNothingIsNotRefused) {
  struct Case {
    const char* method;
    const char* query;
    const char* shows;
  };
  const Case cases[] = {
      {"GET", "admin&pos=2", "Guestbook Administration"},
      {"GET", "admin&setup", "Setup Page"},
      {"GET", "admin&keywords", "Edit SPAM Keywords"},
      {"GET", "admin&delete&pos=2&confirm=yes", "Click to confirm deletion of record 2"},
      {"GET", "pos=2", "Visitor 2"},
      {"POST", "", "Ann was here"},
  };
  for (const Case& c : cases) {
    for (const Headers& headers : ForeignHeaders()) {
      const std::string trace = std::string(c.method) + " " + c.query + Describe(headers);
      AdminBook book(3, kSettings);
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
    }
  }
}

}  // namespace
