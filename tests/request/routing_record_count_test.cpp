// The record count that every request reading records takes first, the data
// file of the old format, and a book that has no data file yet.
#include <gtest/gtest.h>

#include <string>

#include "book_fixture.h"
#include "request_harness.h"

namespace {

using vtest::BookOf;
using vtest::ErrorPage;
using vtest::Ini;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::Sandbox;

constexpr const char* kCss = "/css/Family.css";
constexpr std::size_t kOldRecordSize = 4189;

std::string BookSection(const std::string& ini) {
  const std::size_t at = ini.find("[Family]\r\n");
  return at == std::string::npos ? "" : ini.substr(at);
}

TEST(RoutingRecordCount, RewritesRecordCountAndLeavesLockedAsItWas) {
  struct Case {
    const char* before;
    const char* query;
    const char* after;
  };
  const Case cases[] = {
      {"[Family]\nRecordCount=7\n", "", "[Family]\nRecordCount=3\nLocked=False\n"},
      {"[Family]\nRecordCount=3\n", "", "[Family]\nRecordCount=3\nLocked=False\n"},
      // An offline book is counted for the administrator, and stays offline.
      {"[Family]\nLocked=True\nRecordCount=0\n", "admin",
       "[Family]\nLocked=True\nRecordCount=3\n"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.writeFile("Family.dat", BookOf(3));
    box.writeFile("Vellumo.ini", Ini(c.before));
    box.get(std::string("book=Family&") + c.query);
    EXPECT_EQ(BookSection(box.readFile("Vellumo.ini")), Ini(c.after)) << c.before;
  }
}

TEST(RoutingRecordCount, OddSizeWithoutConversionIsRefusedAndChangesNothing) {
  Sandbox box;
  const std::string data = BookOf(1) + "x";
  box.writeFile("Family.dat", data);
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=5\n"));
  Response out = box.get("book=Family&pos=last");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage(kCss, "Error: Odd record size for 5 records - Old DB May "
                                      "require converting"));
  EXPECT_EQ(BookSection(box.readFile("Vellumo.ini")),
            Ini("[Family]\nRecordCount=5\nLocked=False\n"));
  EXPECT_EQ(box.readFile("Family.dat"), data);
}

TEST(RoutingRecordCount, OddSizeIsConvertedWhenAllowed) {
  Sandbox box;
  // Two records of the old format, each its first 4189 bytes.
  const std::string oldData = BookOf(2).substr(0, kOldRecordSize) +
                              BookOf(2).substr(vtest::kRecordSize, kOldRecordSize);
  box.writeFile("Family.dat", oldData);
  box.writeFile("Vellumo.ini", Ini("[Config]\nAutoConvertDB=True\n[Family]\nRecordCount=2\n"));
  Response out = box.get("book=Family");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage(kCss, "Converted old datafile - reload and retry"));
  const std::string converted = box.readFile("Family.dat");
  ASSERT_EQ(converted.size(), 2 * vtest::kRecordSize);
  EXPECT_EQ(converted.substr(0, kOldRecordSize), oldData.substr(0, kOldRecordSize));
  EXPECT_EQ(converted.substr(kOldRecordSize, 46), std::string(46, ' '));
  EXPECT_EQ(box.readFile("Family.bak"), oldData);
  EXPECT_NE(box.readFile("Vellumo.ini").find("Locked=False"), std::string::npos);

  // The next request counts the converted file.
  box.get("book=Family");
  EXPECT_NE(box.readFile("Vellumo.ini").find("RecordCount=2"), std::string::npos);
}

TEST(RoutingNewBook, RefusalsComeBeforeTheBookIsStarted) {
  struct Case {
    const char* config;
    const char* client;
    const char* message;
    const char* event;
  };
  const Case cases[] = {
      {"AllowNewBooks=False\n", "127.0.0.1",
       "A book called \"Family\" doesn't exist yet<p>The administrator has disabled the "
       "creation of new books",
       "Create-Disabled"},
      {"", "10.0.0.9",
       "Not found: IP address \"10.0.0.9\" is not permitted to create new files",
       "Create-Denied"},
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.writeFile("Vellumo.ini", Ini(std::string("[Config]\n") + c.config));
    Request r;
    r.query = "book=Family";
    r.remoteAddr = c.client;
    Response out = box.run(r);
    EXPECT_EQ(out.exitStatus, 1) << c.event;
    EXPECT_EQ(out.body, ErrorPage(kCss, c.message)) << c.event;
    // A book that does not exist has no log of its own yet: the default
    // book's takes its events, so made-up names leave no files behind.
    EXPECT_EQ(box.readFile("Vellumo.csv"), LogLine(c.client, c.event, "TestAgent/1.0"));
    EXPECT_FALSE(box.exists("Family.csv")) << c.event;
    EXPECT_EQ(BookSection(box.readFile("Vellumo.ini")), "") << c.event;
    EXPECT_FALSE(box.exists("Family.dat")) << c.event;
  }
}

TEST(RoutingNewBook, BookNamingItsDataFileStartsWithTheWelcomeRecord) {
  Sandbox box;
  box.writeFile("books/placeholder", "");
  box.writeFile("Vellumo.ini",
                Ini("[Family]\nDataFile=" + box.path("books/family.dat") + "\nRecordCount=12\n"));
  Response out = box.get("book=Family");
  EXPECT_EQ(out.exitStatus, 0);
  const std::string data = box.readFile("books/family.dat");
  ASSERT_EQ(data.size(), vtest::kRecordSize);
  EXPECT_EQ(data.substr(33, 14), "Vellumo author");
  EXPECT_NE(box.readFile("Vellumo.ini").find("RecordCount=1\r\n"), std::string::npos);
}

}  // namespace
