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
#include "store/maintenance.h"

namespace vellumo {
namespace {

using std::string;
using Clock = std::chrono::steady_clock;
using Rewrite = std::function<StoreOutcome(const BookFiles&)>;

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
void KillAndCheck(const ScratchDir& box, const BookFiles& book, const Rewrite& rewrite,
                  const string& before, const string& after, Clock::duration delay,
                  Outcomes& seen) {
  box.write("family.dat", before);
  pid_t child = StartChild([&] { return rewrite(book) ? 1 : 0; });
  KillAt(child, Clock::now() + delay);
  const string data = ReadWhole(box, "family.dat");
  if (data == before && data != after) {
    ++seen.old;
  } else {
    ASSERT_EQ(data.size(), after.size()) << "neither the old nor the new file";
    ASSERT_TRUE(data == after) << "neither the old nor the new file";
    ASSERT_TRUE(ReadWhole(box, "family.bak") == before) << "the backup should hold the old file";
    ++seen.renewed;
  }
}

// Kills the rewrite after delays spread from nothing to three times the time
// it takes when left alone, so the kills land before, during and after the
// swap; the last round lets it finish.
void KillRewritesAtVariedMoments(const Rewrite& rewrite, const string& before,
                                 const string& after) {
  ScratchDir box;
  const BookFiles book{box.path("family.dat"), box.path("Vellumo.ini"), "Family"};
  box.write("family.dat", before);
  Clock::time_point started = Clock::now();
  ASSERT_EQ(rewrite(book), std::nullopt);
  const Clock::duration whole = Clock::now() - started;
  ASSERT_TRUE(ReadWhole(box, "family.dat") == after);

  Outcomes seen;
  for (int round = 0; round < kRounds; ++round) {
    const bool last = round + 1 == kRounds;
    const Clock::duration delay = last ? std::chrono::hours(1) : whole * 3 * round / kRounds;
    KillAndCheck(box, book, rewrite, before, after, delay, seen);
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
  Rewrite compact = [](const BookFiles& book) {
    int count = 0;
    return CompressDataFile(book, count, false);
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
  Rewrite convert = [](const BookFiles& book) {
    int count = 0;
    return ConvertDataFile(book, count, false);
  };
  KillRewritesAtVariedMoments(convert, before, after);
}

}  // namespace
}  // namespace vellumo
