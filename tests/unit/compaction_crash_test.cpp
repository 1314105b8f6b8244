// A compaction or conversion killed at any moment: the data name holds
// exactly the old file or exactly the new one, and once the new one is in
// place the backup holds the old one.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "scratch_dir.h"
#include "store/book_store.h"

namespace vellumo {
namespace {

using std::string;
using Clock = std::chrono::steady_clock;
// A rewrite of the data file at the path; true when it went through.
using Rewrite = std::function<bool(const string&)>;

constexpr int kRecords = 3000;
constexpr int kRounds = 40;

// Read a block at a time: these files are large.
string ReadWhole(const ScratchDir& box, const string& name) {
  FileContent content;
  return ReadFileContent(box.path(name), content) == 1 ? content.bytes : string();
}

struct Outcomes {
  int old = 0;
  int renewed = 0;
};

// Lets the child run until the deadline and kills it if it is still running
// then; a child that ends sooner is not waited for any longer.
void KillAt(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

// Starts the rewrite in a child and kills it after delay; then checks what
// lies under the data name and the backup name.
// The backup a rewrite kept: the compaction's "family.bak", or the
// conversion's, named by the moment it was made.
string BackupIn(const ScratchDir& box) {
  for (const string& name : box.names()) {
    if (name == "family.bak" || name.rfind("family.old-format-", 0) == 0) return ReadWhole(box, name);
  }
  return string();
}

void KillAndCheck(const ScratchDir& box, const Rewrite& rewrite, const string& before,
                  const string& after, Clock::duration delay, Outcomes& seen) {
  for (const string& name : box.names()) {
    if (name.rfind("family.", 0) == 0) std::remove(box.path(name).c_str());
  }
  box.write("family.dat", before);
  pid_t child = StartChild([&] { return rewrite(box.path("family.dat")) ? 0 : 1; });
  KillAt(child, Clock::now() + delay);
  const string data = ReadWhole(box, "family.dat");
  if (data == before && data != after) {
    ++seen.old;
  } else {
    ASSERT_EQ(data.size(), after.size()) << "neither the old nor the new file";
    ASSERT_TRUE(data == after) << "neither the old nor the new file";
    ASSERT_TRUE(BackupIn(box) == before) << "the backup should hold the old file";
    ++seen.renewed;
  }
}

// Kills the rewrite after delays spread from nothing to three times the time
// it takes when left alone, so the kills land before, during and after the
// swap; the last round lets it finish.
void KillRewritesAtVariedMoments(const Rewrite& rewrite, const string& before,
                                 const string& after) {
  ScratchDir box;
  box.write("family.dat", before);
  Clock::time_point started = Clock::now();
  ASSERT_TRUE(rewrite(box.path("family.dat")));
  const Clock::duration whole = Clock::now() - started;
  ASSERT_TRUE(ReadWhole(box, "family.dat") == after);

  Outcomes seen;
  for (int round = 0; round < kRounds; ++round) {
    const bool last = round + 1 == kRounds;
    const Clock::duration delay = last ? std::chrono::hours(1) : whole * 3 * round / kRounds;
    KillAndCheck(box, rewrite, before, after, delay, seen);
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(seen.old, 0);
  EXPECT_GT(seen.renewed, 0);
}

TEST(CompactionCrash, KilledCompactionLeavesTheOldOrTheNewFile) {
  std::vector<string> all;
  std::vector<string> kept;
  for (int i = 0; i < kRecords; ++i) {
    string name = "r" + std::to_string(i);
    all.push_back(i % 4 == 0 ? "" : name);
    if (i % 4 != 0) kept.push_back(name);
  }
  Rewrite compact = [](const string& path) {
    return BookStore(path, false).Compact().status == StoreStatus::kDone;
  };
  KillRewritesAtVariedMoments(compact, DataFileOf(all), DataFileOf(kept));
}

TEST(CompactionCrash, KilledConversionLeavesTheOldOrTheNewFile) {
  string before;
  string after;
  for (int i = 0; i < kRecords; ++i) {
    string record(RecordBytes(SampleRecord("r" + std::to_string(i))));
    before += record.substr(0, kOldRecordSize);
    after += record.substr(0, kOldRecordSize) + string(kRecordSize - kOldRecordSize, ' ');
  }
  Rewrite convert = [](const string& path) {
    return BookStore(path, false).SettleOddSize(true).outcome == OddSize::kConverted;
  };
  KillRewritesAtVariedMoments(convert, before, after);
}

}  // namespace
}  // namespace vellumo
