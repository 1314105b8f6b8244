// Visitors post while the administrator compacts the book: every record a
// post appended must end up in the data file, never only in the backup of
// the file that the compaction replaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "scratch_dir.h"
#include "store/maintenance.h"

namespace vellumo {
namespace {

using std::string;

constexpr int kPosters = 6;
constexpr int kPosts = 60;
constexpr int kCompactions = 40;

// One post held up by a rewrite, step by step: it waits while the rewrite
// holds the data file, and then appends to the file that took the name.
TEST(AppendDuringCompaction, APostWaitsAndAppendsToTheNewFile) {
  ScratchDir box;
  const BookFiles book{box.path("family.dat"), box.path("Vellumo.ini"), "Family"};
  box.write("family.dat", DataFileOf({"a"}));
  // The poster is started before the lock is taken: a child forked while the
  // lock is held would hold it too.
  StartGate gate;
  const pid_t poster = StartChild([&] {
    gate.Wait();
    EntryFields fields;
    fields.name = "new";
    int count = 1;
    return AppendRecord(book.dataPath, 0, fields, count, book.settingsPath, book.bookSection) ? 0
                                                                                              : 1;
  });
  {
    FileRewriteLock rewriting(book.dataPath);
    ASSERT_TRUE(rewriting.held());
    gate.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    EXPECT_EQ(waitpid(poster, &status, WNOHANG), 0) << "the post should wait";
    ASSERT_TRUE(LinkFile(book.dataPath, box.path("family.bak")));
    box.write("renewed", DataFileOf({"b"}));
    ASSERT_EQ(std::rename(box.path("renewed").c_str(), book.dataPath.c_str()), 0);
  }
  EXPECT_EQ(WaitForChild(poster), 0);
  EXPECT_EQ(NamesIn(box.read("family.dat")), (std::vector<string>{"b", "new"}));
  EXPECT_EQ(NamesIn(box.read("family.bak")), (std::vector<string>{"a"}));
}

TEST(AppendDuringCompaction, EveryAppendedRecordStaysInTheDataFile) {
  ScratchDir box;
  const BookFiles book{box.path("family.dat"), box.path("Vellumo.ini"), "Family"};
  // Blank records give every compaction something to drop, so each one
  // really writes a new file and renames it into place.
  std::vector<string> start;
  for (int i = 0; i < 200; ++i) start.push_back(i % 2 == 0 ? "" : "old-" + std::to_string(i));
  box.write("family.dat", DataFileOf(start));

  // Child 0 compacts again and again, the others post.
  std::vector<int> statuses = RunTogether(kPosters + 1, [&](int c) {
    if (c == 0) {
      for (int round = 0; round < kCompactions; ++round) {
        int count = 0;
        if (CompressDataFile(book, count, false)) return 1;
      }
      return 0;
    }
    for (int i = 0; i < kPosts; ++i) {
      EntryFields fields;
      fields.name = "p" + std::to_string(c) + "-" + std::to_string(i);
      fields.message = "posted";
      int count = 0;
      if (!AppendRecord(book.dataPath, MakeTimeValue(2011, 6, 5, 14, 3, 9), fields, count,
                        book.settingsPath, book.bookSection)) {
        return 1;
      }
    }
    return 0;
  });
  EXPECT_EQ(statuses, std::vector<int>(kPosters + 1, 0));

  // Each record exactly once: none lost, none copied twice.
  std::map<string, int> seen;
  for (const string& name : NamesIn(box.read("family.dat"))) ++seen[name];
  std::vector<string> wrong;
  auto check = [&](const string& name) {
    if (seen[name] != 1) wrong.push_back(name + " x" + std::to_string(seen[name]));
  };
  for (int c = 1; c <= kPosters; ++c) {
    for (int i = 0; i < kPosts; ++i) check("p" + std::to_string(c) + "-" + std::to_string(i));
  }
  for (const string& name : start) {
    if (!name.empty()) check(name);
  }
  EXPECT_EQ(wrong, std::vector<string>());
}

}  // namespace
}  // namespace vellumo
