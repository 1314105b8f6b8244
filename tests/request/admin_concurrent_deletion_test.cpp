// Deletions that meet other rewrites of the same book, with real processes:
// the test holds the book's rewrite lock (as a compaction in progress does)
// while the deletions start, lets them all reach it, and then lets go. Each
// deletion removes exactly the entry it was asked for, or none.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::EntryNames;
using vtest::IniValue;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;

constexpr const char* kRewriteLock = "Vellumo.$$$.lock";

// Holds the rewrite lock of the sandbox's books until Release.
class HeldRewriteLock {
 public:
  explicit HeldRewriteLock(const vtest::Sandbox& box) {
    fd_ = open(box.path(kRewriteLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
    struct stat info {};
    if (fd_ >= 0 && fstat(fd_, &info) == 0) inode_ = std::to_string(info.st_ino);
  }
  ~HeldRewriteLock() {
    Release();
    if (fd_ >= 0) close(fd_);
  }
  bool locked() const { return locked_; }

  // Waits until this many processes wait for the lock (each one then has
  // read the book and is about to delete); false after 30 seconds.
  bool AwaitWaiters(int wanted) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Waiters() >= wanted) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  void Release() {
    if (locked_) flock(fd_, LOCK_UN);
    locked_ = false;
  }

 private:
  // Blocked requests for a lock show in /proc/locks as "->" lines naming
  // the file's device and inode ("fe:00:10952755").
  int Waiters() const {
    std::ifstream locks("/proc/locks");
    int count = 0;
    for (std::string line; std::getline(locks, line);) {
      if (line.find("->") != std::string::npos &&
          line.find(":" + inode_ + " ") != std::string::npos) {
        ++count;
      }
    }
    return count;
  }
  int fd_ = -1;
  bool locked_ = false;
  std::string inode_;
};

// Runs the queries at once while the test holds the rewrite lock, and lets
// go once every one of them waits for it.
std::vector<Response> DeleteTogether(const AdminBook& book, const std::vector<std::string>& queries,
                                     HeldRewriteLock& lock) {
  std::vector<Response> responses(queries.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    runs.emplace_back([&book, &responses, &queries, i] { responses[i] = book.confirm(queries[i]); });
  }
  EXPECT_TRUE(lock.AwaitWaiters(static_cast<int>(queries.size())));
  lock.Release();
  for (std::thread& run : runs) run.join();
  return responses;
}

TEST(AdminConcurrentDeletion, TwoAdministratorsDeleteTwoEntries) {
  // Both have counted six entries before either deletes. The one that goes
  // second finds its entry one place lower and deletes it there.
  for (const auto& [first, second] : {std::pair{2, 4}, std::pair{4, 2}, std::pair{5, 6}}) {
    const std::string trace = std::to_string(first) + " and " + std::to_string(second);
    AdminBook book(6, "[Family]\nRecordCount=6\n");
    HeldRewriteLock lock(book.box);
    ASSERT_TRUE(lock.locked());
    std::vector<Response> out =
        DeleteTogether(book,
                       {"admin&delete&pos=" + std::to_string(first),
                        "admin&delete&pos=" + std::to_string(second)},
                       lock);
    std::string left;
    for (int n = 1; n <= 6; ++n) {
      if (n == first || n == second) continue;
      left += (left.empty() ? "" : ",") + std::string("Visitor ") + std::to_string(n);
    }
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), left) << trace;
    for (const Response& r : out) {
      EXPECT_EQ(r.exitStatus, 0) << trace;
      EXPECT_NE(r.body.find("Guestbook Administration"), std::string::npos) << trace;
    }
    const std::string ini = book.ini();
    EXPECT_EQ(IniValue(ini, "Family", "RecordCount"), "4") << trace;
    EXPECT_EQ(IniValue(ini, "Family", "Locked"), "False") << trace;
    EXPECT_EQ(book.box.readFile("Family.csv").size(),
              2 * LogLine("127.0.0.1", "Admin-Deletion", "2").size())
        << trace;
  }
}

TEST(AdminConcurrentDeletion, SameEntryIsDeletedOnce) {
  AdminBook book(4, "[Family]\nRecordCount=4\n");
  HeldRewriteLock lock(book.box);
  ASSERT_TRUE(lock.locked());
  std::vector<Response> out =
      DeleteTogether(book, {"admin&delete&pos=3", "admin&delete&pos=3"},
                     lock);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 4");
  int views = 0;
  int gone = 0;
  for (const Response& r : out) {
    EXPECT_EQ(r.exitStatus, 0);
    views += r.body.find("Guestbook Administration") != std::string::npos;
    gone += r.body == vtest::ErrorPage(vtest::kFamilyCss,
                                       "Error: Record 3 has been deleted by another request "
                                       "meanwhile");
  }
  EXPECT_EQ(views, 1);
  EXPECT_EQ(gone, 1);
  EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), "False");
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("127.0.0.1", "Admin-Deletion", "3"));
}

// While another rewrite holds the book (offline, its file being copied), a
// deletion waits: it blanks nothing in a file that is about to be replaced.
TEST(AdminConcurrentDeletion, DeletionWaitsForACompactionInProgress) {
  AdminBook book(3, "[Family]\nRecordCount=3\nLocked=True\n");
  const std::string before = book.box.readFile("Family.dat");
  HeldRewriteLock lock(book.box);
  ASSERT_TRUE(lock.locked());
  Response deletion;
  std::thread run([&] { deletion = book.confirm("admin&delete&pos=2"); });
  ASSERT_TRUE(lock.AwaitWaiters(1));
  EXPECT_TRUE(book.box.readFile("Family.dat") == before);
  Request visitor;
  visitor.query = "book=Family";
  EXPECT_NE(book.box.run(visitor).body.find("temporarily offline"), std::string::npos);
  lock.Release();
  run.join();
  EXPECT_EQ(deletion.exitStatus, 0);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 3");
  EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), "False");
  EXPECT_EQ(IniValue(book.ini(), "Family", "RecordCount"), "2");
}

}  // namespace
