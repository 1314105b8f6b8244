// Deletions that meet other rewrites of the same book, with real processes:
// the test holds the book's rewrite lock (as a compaction in progress does)
// while the deletions start, sees every one of them waiting at it, and then
// lets go. Each deletion removes exactly the entry it was asked for, or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "admin_fixture.h"
#include "lock_waiters.h"

namespace {

using vtest::AdminBook;
using vtest::EntryNames;
using vtest::IniValue;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;

constexpr const char* kWorkingLock = "Vellumo.$$$.lock";

// Holds what a rewrite in progress holds (the working file's lock and the
// data file's exclusive lock) until Release.
class HeldRewrite {
 public:
  explicit HeldRewrite(const vtest::Sandbox& box) {
    working_ = open(box.path(kWorkingLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    data_ = open(box.path("Family.dat").c_str(), O_RDWR | O_CLOEXEC);
    locked_ = working_ >= 0 && data_ >= 0 && flock(working_, LOCK_EX) == 0 &&
              flock(data_, LOCK_EX) == 0;
  }
  ~HeldRewrite() {
    Release();
    if (working_ >= 0) close(working_);
    if (data_ >= 0) close(data_);
  }
  bool locked() const { return locked_; }
  void Release() {
    if (!locked_) return;
    flock(data_, LOCK_UN);
    flock(working_, LOCK_UN);
    locked_ = false;
  }

 private:
  int working_ = -1;
  int data_ = -1;
  bool locked_ = false;
};

// The page a deletion sends the browser on to.
std::string Location(const Response& r) {
  for (const std::string& line : r.headers) {
    if (line.rfind("Location: ", 0) == 0) return line.substr(10);
  }
  return "";
}

// Each administrator has the confirmation page of an entry open (its token
// and the entry's identity in hand); the confirmations are sent at once
// while a rewrite holds the book, which lets go after a while.
std::vector<Response> DeleteTogether(const AdminBook& book, const std::vector<int>& positions) {
  std::vector<std::string> queries;
  std::vector<std::string> tokens;
  for (int position : positions) {
    const std::string page = book.get("admin&delete&pos=" + std::to_string(position)).body;
    const std::string action = page.substr(page.find("?book=Family&amp;") + 6);
    std::string query = action.substr(0, action.find("&confirm=yes"));
    for (std::size_t at = query.find("&amp;"); at != std::string::npos; at = query.find("&amp;")) {
      query.replace(at, 5, "&");
    }
    queries.push_back(query.substr(query.find('&') + 1) + "&confirm=yes");
    tokens.push_back(vtest::TokenOn(page));
  }
  HeldRewrite rewrite(book.box);
  EXPECT_TRUE(rewrite.locked());
  std::vector<Response> responses(queries.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    runs.emplace_back([&, i] { responses[i] = book.postSigned(queries[i], {}, tokens[i]); });
  }
  // Each deletion waits at one of the two locks the rewrite holds.
  EXPECT_TRUE(vtest::WaitForProgramsAt(book.box, {kWorkingLock, "Family.dat"},
                                       static_cast<int>(queries.size())))
      << "the deletions were never all seen waiting for the rewrite";
  EXPECT_EQ(book.box.readFile("Family.dat"), vtest::BookOf(static_cast<int>(book.box.readFile(
                                                 "Family.dat").size() / vtest::kRecordSize)));
  rewrite.Release();
  for (std::thread& run : runs) run.join();
  return responses;
}

TEST(AdminConcurrentDeletion, TwoAdministratorsDeleteTwoEntries) {
  // Both have seen six entries before either deletes. The one that goes
  // second finds its entry one place lower and deletes it there.
  for (const auto& [first, second] : {std::pair{2, 4}, std::pair{4, 2}, std::pair{5, 6}}) {
    const std::string trace = std::to_string(first) + " and " + std::to_string(second);
    AdminBook book(6, "[Family]\nRecordCount=6\nLocked=True\n");
    std::vector<Response> out = DeleteTogether(book, {first, second});
    std::string left;
    for (int n = 1; n <= 6; ++n) {
      if (n == first || n == second) continue;
      left += (left.empty() ? "" : ",") + std::string("Visitor ") + std::to_string(n);
    }
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), left) << trace;
    for (const Response& r : out) {
      EXPECT_EQ(r.exitStatus, 0) << trace;
      EXPECT_NE(Location(r).find("&done=deleted"), std::string::npos) << trace;
    }
    const std::string ini = book.ini();
    // A deletion writes no count: RecordCount keeps the value it had.
    EXPECT_EQ(IniValue(ini, "Family", "RecordCount"), "6") << trace;
    // The administrator's switch stays as the administrator left it.
    EXPECT_EQ(IniValue(ini, "Family", "Locked"), "True") << trace;
    EXPECT_EQ(book.box.readFile("Family.csv").size(),
              2 * LogLine("127.0.0.1", "Admin-Deletion", "2").size())
        << trace;
  }
}

// Two confirmations of one entry: it goes once, and the second says it had
// already gone, changing nothing.
TEST(AdminConcurrentDeletion, SameEntryIsDeletedOnce) {
  AdminBook book(4, "[Family]\nRecordCount=4\n");
  std::vector<Response> out = DeleteTogether(book, {3, 3});
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 4");
  int deleted = 0;
  int gone = 0;
  for (const Response& r : out) {
    EXPECT_EQ(r.exitStatus, 0);
    deleted += Location(r).find("&done=deleted") != std::string::npos;
    gone += Location(r).find("&done=gone") != std::string::npos;
  }
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("127.0.0.1", "Admin-Deletion", "3"));
}

// While another rewrite holds the book, visitors wait a moment and then read
// it; they are never sent away as if the book were offline.
TEST(AdminConcurrentDeletion, VisitorsWaitForARewriteInProgress) {
  AdminBook book(3, "[Family]\nRecordCount=3\n");
  HeldRewrite rewrite(book.box);
  ASSERT_TRUE(rewrite.locked());
  Response view;
  std::thread run([&] {
    Request visitor;
    visitor.query = "book=Family";
    visitor.remoteAddr = "10.0.0.9";
    view = book.box.run(visitor);
  });
  EXPECT_TRUE(vtest::WaitForProgramsAt(book.box, {kWorkingLock, "Family.dat"}, 1))
      << "the visitor was never seen waiting for the rewrite";
  rewrite.Release();
  run.join();
  EXPECT_EQ(view.exitStatus, 0);
  EXPECT_NE(view.body.find("Visitor 3"), std::string::npos);
  EXPECT_EQ(view.body.find("offline"), std::string::npos);
}

// A rewrite that outlasts the wait leaves the visitor with a page that says
// to try again, soon, not a hang.
TEST(AdminConcurrentDeletion, ABookBusyPastTheWaitSaysTryAgain) {
  AdminBook book(3, "[Family]\nRecordCount=3\n");
  HeldRewrite rewrite(book.box);
  ASSERT_TRUE(rewrite.locked());
  Request visitor;
  visitor.query = "book=Family";
  visitor.remoteAddr = "10.0.0.9";
  Response view = book.box.run(visitor);
  EXPECT_EQ(view.exitStatus, 0);
  EXPECT_LT(view.seconds, 15);
  EXPECT_NE(view.body.find("The guestbook is busy - please try again in a moment"),
            std::string::npos);
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("10.0.0.9", "Book-Busy", "TestAgent/1.0"));
}

}  // namespace
