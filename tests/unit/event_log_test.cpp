#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scratch_dir.h"
#include "support/event_log.h"

namespace vellumo {
namespace {

using std::string;
using Row = std::vector<string>;

// Reads a log back the way a spreadsheet does: quoted fields, a doubled
// quote inside a field, rows ended by CR LF outside quotes.
std::vector<Row> ParseCsv(const string& text) {
  std::vector<Row> rows;
  Row row;
  string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(field);
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(field);
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}

// The date and time columns, each '9' standing for a digit.
constexpr std::string_view kDateAndTimeShape = R"("9999/99/99","99:99:99",)";

// The line without its date and time columns, which come from the real clock
// here (the request tests fix the clock and check them whole).
string AfterDateAndTime(const string& line) {
  if (line.size() < kDateAndTimeShape.size()) return "no date";
  for (std::size_t i = 0; i < kDateAndTimeShape.size(); ++i) {
    bool digit = line[i] >= '0' && line[i] <= '9';
    if (kDateAndTimeShape[i] == '9' ? !digit : line[i] != kDateAndTimeShape[i]) return "no date";
  }
  return line.substr(kDateAndTimeShape.size());
}

TEST(EventLog, ColumnsOfEachKindOfLine) {
  struct Case {
    std::function<bool(const string&)> write;
    string columns;
  };
  const Case cases[] = {
      {[](const string& p) { return LogEvent(p, "10.0.0.1", "IP-Banned", "Agent/2"); },
       R"("10.0.0.1","IP-Banned","Agent/2")"},
      {[](const string& p) { return LogEvent(p, "10.0.0.1", "Setup-Denied", ""); },
       R"("10.0.0.1","Setup-Denied","-")"},
      {[](const string& p) { return LogEvent(p, "", "", ""); }, R"("-","-","-")"},
      {[](const string& p) { return LogEventWithExtra(p, "10.0.0.1", "New-Entry", "A", "DE"); },
       R"("10.0.0.1","New-Entry","A","DE")"},
      {[](const string& p) { return LogEventWithExtra(p, "10.0.0.1", "New-Entry", "A", ""); },
       R"("10.0.0.1","New-Entry","A","-")"},
      // The core writes the first value always and leaves out empty ones after it.
      {[](const string& p) { return AppendLogRow(p, "", "x", "", "y"); }, R"("","x","y")"},
      {[](const string& p) { return AppendLogRow(p, "only"); }, R"("only")"},
  };
  for (const Case& c : cases) {
    ScratchDir box;
    ASSERT_TRUE(c.write(box.path("Family.csv"))) << c.columns;
    string line = box.read("Family.csv");
    EXPECT_EQ(AfterDateAndTime(line), c.columns + "\r\n");
  }
}

// Quotes are doubled and line breaks kept inside the quotes, so a line holding
// a whole form post still reads back as its five columns.
TEST(EventLog, EveryLineReadsBackAsItsColumns) {
  ScratchDir box;
  const string path = box.path("Family.csv");
  const string body = "name=\"Bob \"\"x\"\", a\"\r\nline two,\"\r\n";
  ASSERT_TRUE(LogEvent(path, "10.0.0.1", "DEBUG: FORM POST DATA", body));
  ASSERT_TRUE(LogEvent(path, "10.0.0.1", "POST: Invalid or blocked Email", "\"@\""));
  std::vector<Row> rows = ParseCsv(box.read("Family.csv"));
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[0][4], body);
  ASSERT_EQ(rows[1].size(), 5u);
  EXPECT_EQ(rows[1][3], "POST: Invalid or blocked Email");
  EXPECT_EQ(rows[1][4], "\"@\"");
  EXPECT_EQ(QuoteLogValue("a\"b"), "\"a\"\"b\"");
}

// A value a spreadsheet would run as a formula gets a leading single quote
// inside its CSV quotes; "-" for an absent value stays as it is.
TEST(EventLog, ValuesThatLookLikeFormulasAreMarkedAsText) {
  struct Case {
    string value;
    string field;
  };
  const Case cases[] = {
      {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1+cmd|' /C calc'!A0", "\"'+1+cmd|' /C calc'!A0\""},
      {"-2+3", "\"'-2+3\""},
      {"@SUM(A1:A9)", "\"'@SUM(A1:A9)\""},
      {"\t=1", "\"'\t=1\""},
      {"\r=1", "\"'\r=1\""},
      {"-", "\"-\""},
      {"--", "\"'--\""},
      {"Mozilla/5.0 (=+-@)", "\"Mozilla/5.0 (=+-@)\""},
      {" =1", "\" =1\""},
      {"'quoted'", "\"'quoted'\""},
      {"'=1", "\"''=1\""},  // a quote of its own is kept, as in a book's CSV export
      {"", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(QuoteLogValue(c.value), c.field) << c.value;

  ScratchDir box;
  const string path = box.path("Family.csv");
  ASSERT_TRUE(LogEvent(path, "-1.2.3.4", "=cmd", "@agent"));
  ASSERT_TRUE(LogEventWithExtra(path, "10.0.0.1", "New-Entry", "", "+DE"));
  std::vector<Row> rows = ParseCsv(box.read("Family.csv"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (Row{rows[0][0], rows[0][1], "'-1.2.3.4", "'=cmd", "'@agent"}));
  EXPECT_EQ(rows[1], (Row{rows[1][0], rows[1][1], "10.0.0.1", "New-Entry", "-", "'+DE"}));
}

// Past its limit the log moves aside whole to "<log>.1", replacing an older
// one, and the event starts a fresh log; up to the limit it only grows.
TEST(EventLog, MovesAsideOnlyPastTheLimit) {
  ScratchDir box;
  const string path = box.path("Family.csv");
  const string full(static_cast<std::size_t>(kLogSizeLimit), 'x');
  box.write("Family.csv", full);
  box.write("Family.csv.1", "older\r\n");
  ASSERT_TRUE(LogEvent(path, "10.0.0.1", "Lock-Denied", "A"));
  const string kept = box.read("Family.csv");
  EXPECT_EQ(kept.substr(0, full.size()), full);
  EXPECT_EQ(AfterDateAndTime(kept.substr(full.size())), "\"10.0.0.1\",\"Lock-Denied\",\"A\"\r\n");
  EXPECT_EQ(box.read("Family.csv.1"), "older\r\n");

  // The log now holds more than the limit: the next event moves it aside.
  ASSERT_TRUE(LogEvent(path, "10.0.0.2", "Admin-Denied", "B"));
  EXPECT_TRUE(box.read("Family.csv.1") == kept);
  EXPECT_EQ(AfterDateAndTime(box.read("Family.csv")), "\"10.0.0.2\",\"Admin-Denied\",\"B\"\r\n");
  EXPECT_EQ(PreviousLogPath(path), box.path("Family.csv.1"));
}

// A previous file that cannot be replaced (a folder of that name) keeps the
// log where it is: the event is written there, and nothing is lost.
TEST(EventLog, ALogThatCannotMoveAsideKeepsGrowing) {
  ScratchDir box;
  const string path = box.path("Family.csv");
  const string full(static_cast<std::size_t>(kLogSizeLimit) + 1, 'x');
  box.write("Family.csv", full);
  ASSERT_EQ(mkdir(box.path("Family.csv.1").c_str(), 0700), 0);
  ASSERT_TRUE(LogEvent(path, "10.0.0.1", "Lock-Denied", "A"));
  const string kept = box.read("Family.csv");
  EXPECT_EQ(kept.substr(0, full.size()), full);
  EXPECT_EQ(AfterDateAndTime(kept.substr(full.size())), "\"10.0.0.1\",\"Lock-Denied\",\"A\"\r\n");
}

// A log that cannot be written loses the line, reports false, leaves nothing
// behind and never waits.
TEST(EventLog, UnwritableLogPaths) {
  ScratchDir box;
  mkfifo(box.path("fifo").c_str(), 0600);
  const string paths[] = {"", box.dir(), box.path("missing/Family.csv"), box.path("fifo")};
  auto started = std::chrono::steady_clock::now();
  for (const string& path : paths) {
    EXPECT_FALSE(LogEvent(path, "10.0.0.1", "IP-Banned", "A")) << path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(box.names(), std::set<string>{"fifo"});

  box.write("Family.csv", "old\r\n");
  chmod(box.path("Family.csv").c_str(), 0444);
  int status = RunInChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    return LogEvent(box.path("Family.csv"), "10.0.0.1", "IP-Banned", "A") ? 1 : 0;
  });
  if (status == 2) GTEST_SKIP() << "no user here lacks the right to write";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(box.read("Family.csv"), "old\r\n");
}

// How many lock requests wait for the file with this inode, as the kernel
// lists them.
int WaitingLockRequests(ino_t inode) {
  std::ifstream locks("/proc/locks");
  const string tail = ":" + std::to_string(inode);
  int waiting = 0;
  for (string line; std::getline(locks, line);) {
    if (line.find(" -> ") == string::npos) continue;
    std::istringstream fields(line);
    for (string field; fields >> field;) {
      if (field.size() > tail.size() &&
          field.compare(field.size() - tail.size(), string::npos, tail) == 0) {
        ++waiting;
      }
    }
  }
  return waiting;
}

// Many requests logging at once, every one of them finding the log past its
// limit: a shared lock held here, as a writer that is about to append holds
// it, keeps them all waiting to move the log until each has asked. The log
// moves aside once, whole, and every line is in the fresh log, whole.
TEST(EventLog, ConcurrentWritersMoveTheLogAsideOnceAndKeepEveryLine) {
  constexpr int kWriters = 8;
  constexpr int kLines = 10;
  const string full(static_cast<std::size_t>(kLogSizeLimit) + 1, 'x');
  ScratchDir box;
  const string path = box.path("Family.csv");
  box.write("Family.csv", full);
  box.write("Family.csv.1", "older\r\n");
  const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  ASSERT_TRUE(held >= 0 && fstat(held, &status) == 0 && flock(held, LOCK_SH) == 0);
  std::vector<pid_t> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.push_back(StartChild([&, w] {
      close(held);  // the lock stays this process's alone
      for (int i = 0; i < kLines; ++i) {
        if (!LogEvent(path, "10.0.0." + std::to_string(w), "Line", std::to_string(i))) return 1;
      }
      return 0;
    }));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (WaitingLockRequests(status.st_ino) < kWriters &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(WaitingLockRequests(status.st_ino), kWriters);
  close(held);
  for (pid_t writer : writers) EXPECT_EQ(WaitForChild(writer), 0);

  EXPECT_TRUE(box.read("Family.csv.1") == full);
  std::vector<Row> rows = ParseCsv(box.read("Family.csv"));
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kWriters * kLines));
  std::set<string> seen;
  for (const Row& row : rows) {
    ASSERT_EQ(row.size(), 5u);
    seen.insert(row[2] + " " + row[4]);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLines));
}

}  // namespace
}  // namespace vellumo
