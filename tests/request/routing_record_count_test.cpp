// The record count that every request reading records takes first, the data
// file of the old format, and a book that has no data file yet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// The count is the data file's, taken under its shared lock; a view writes
// nothing for it, stale RecordCount or not, and leaves the administrator's
// switch alone.
TEST(RoutingRecordCount, AViewWritesNothing) {
  const char* settings[] = {"[Family]\nRecordCount=7\n", "[Family]\nRecordCount=3\n",
                            "[Family]\nLocked=True\nRecordCount=0\n"};
  for (const char* before : settings) {
    Sandbox box;
    box.writeFile("Family.dat", BookOf(3));
    box.writeFile("Vellumo.ini", Ini(before));
    box.writeFile("Vellumo-keywords.txt", "");
    for (const char* query : {"", "&pos=2", "&admin"}) {
      Response out = box.get(std::string("book=Family") + query);
      EXPECT_EQ(out.exitStatus, 0) << before << query;
    }
    EXPECT_EQ(BookSection(box.readFile("Vellumo.ini")), Ini(before)) << before;
    // No lock file, no count written; the administration page's forms make
    // the site secret, once.
    EXPECT_EQ(box.files(), (std::vector<std::string>{"Family.dat", "Vellumo-keywords.txt",
                                                     "Vellumo-secret.key", "Vellumo.ini"}))
        << before;
  }
  // Without `pos`, a page starts at the newest entry, whatever the cache said.
  Sandbox box;
  box.writeFile("Family.dat", BookOf(3));
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=1\n"));
  Response out = box.get("book=Family");
  EXPECT_NE(out.body.find("Visitor 3"), std::string::npos);
}

// A current data file whose last record was cut short (a run that died
// while it appended): the whole records stay the book, the torn bytes go to
// a file of their own, and the event says so.
TEST(RoutingRecordCount, ATornLastRecordIsSetAside) {
  Sandbox box;
  const std::string torn = BookOf(3).substr(0, 2 * vtest::kRecordSize + 1000);
  box.writeFile("Family.dat", torn);
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=3\n"));
  Response out = box.get("book=Family&admin");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_NE(out.body.find("Record 2 of 2"), std::string::npos);
  EXPECT_EQ(box.readFile("Family.dat"), BookOf(2));
  EXPECT_EQ(box.readFile("Family.torn"), torn.substr(2 * vtest::kRecordSize));
  EXPECT_EQ(box.readFile("Family.csv"),
            LogLine("127.0.0.1", "Torn-Record-Set-Aside",
                    "1000 bytes moved to " + box.path("Family.torn")));
}

// A file of the old format (whole old records, each with a date) is refused
// while conversion is off, and left as it is.
TEST(RoutingRecordCount, OldFormatWithoutConversionIsRefusedAndChangesNothing) {
  Sandbox box;
  const std::string data = BookOf(2).substr(0, kOldRecordSize) +
                           BookOf(2).substr(vtest::kRecordSize, kOldRecordSize);
  box.writeFile("Family.dat", data);
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=5\n"));
  Response out = box.get("book=Family&pos=last");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage(kCss, "Error: Odd record size for 5 records - Old DB May "
                                      "require converting",
                                vtest::kBackToBook));
  EXPECT_EQ(BookSection(box.readFile("Vellumo.ini")), Ini("[Family]\nRecordCount=5\n"));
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
  EXPECT_EQ(out.body, ErrorPage(kCss, "Converted old datafile - reload and retry", vtest::kBackToBook));
  const std::string converted = box.readFile("Family.dat");
  ASSERT_EQ(converted.size(), 2 * vtest::kRecordSize);
  EXPECT_EQ(converted.substr(0, kOldRecordSize), oldData.substr(0, kOldRecordSize));
  EXPECT_EQ(converted.substr(kOldRecordSize, 46), std::string(46, ' '));
  // The conversion's backup has a name of its own, which no later
  // deletion's backup takes.
  EXPECT_EQ(box.readFile("Family.old-format-20110601-140309.bak"), oldData);
  EXPECT_FALSE(box.exists("Family.bak"));
  EXPECT_EQ(box.readFile("Vellumo.ini").find("Locked"), std::string::npos);
  Response next = box.get("book=Family");
  EXPECT_NE(next.body.find("Visitor 2"), std::string::npos);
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

// A book the administrator named a data file for is there before its file
// is: its page shows no entries, and the view makes no file.
TEST(RoutingNewBook, BookNamingItsDataFileShowsNoEntriesAndMakesNoFile) {
  Sandbox box;
  box.writeFile("books/placeholder", "");
  const std::string settings =
      Ini("[Family]\nDataFile=" + box.path("books/family.dat") + "\nRecordCount=12\n");
  box.writeFile("Vellumo.ini", settings);
  Response out = box.get("book=Family");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_NE(out.body.find("(0 entries)"), std::string::npos);
  EXPECT_FALSE(box.exists("books/family.dat"));
  EXPECT_EQ(box.readFile("Vellumo.ini"), settings);
}

}  // namespace
