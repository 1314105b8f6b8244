// Times the data file operations on a large book. Not a test: run it by hand
// through scripts/bench-store.sh, which builds it.
//
//   store_bench [directory]     (a fresh temporary directory by default)
//
// - counting the records of a book of 100,000 records against one of 10;
// - reading one page (10 records) of the large book, newest first;
// - compacting the large book (one deleted record) against copying the same
//   file with cp, and with cp followed by a flush of the copy to disk, since
//   a compaction flushes its new file before it takes the data name.
// The peak memory of this process is printed after the compactions: it stays
// far below the size of the book, which is never read whole.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/files.h"
#include "settings/ini.h"
#include "store/maintenance.h"
#include "store/records.h"

namespace {

using namespace vellumo;
using Clock = std::chrono::steady_clock;

constexpr int kLargeBook = 100000;
constexpr int kSmallBook = 10;
constexpr int kPage = 10;
constexpr int kRounds = 5;

double MicrosecondsEach(int iterations, const std::function<void()>& work) {
  Clock::time_point started = Clock::now();
  for (int i = 0; i < iterations; ++i) work();
  return std::chrono::duration<double, std::micro>(Clock::now() - started).count() / iterations;
}

double Seconds(const std::function<void()>& work) {
  return MicrosecondsEach(1, work) / 1e6;
}

// Written one record at a time, so that making the book costs no memory
// either. Record 2 is blank, as after a deletion.
void WriteBook(const std::string& path, int records) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  EntryFields fields;
  fields.ip = "192.168.1.20";
  fields.countryCode = "DE";
  fields.countryName = "Germany";
  const EntryRecord blank{};
  for (int n = 1; n <= records; ++n) {
    fields.name = "Visitor " + std::to_string(n);
    fields.message = "Entry number " + std::to_string(n) + std::string(400, '.');
    EntryRecord record = BuildEntryRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9), fields);
    std::string_view bytes = RecordBytes(n == 2 && records > kSmallBook ? blank : record);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

void Run(const char* const* argv) {
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

long PeakMemoryKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  if (argc > 1) {
    dir = argv[1];
  } else {
    dir = (std::filesystem::temp_directory_path() / "vellumo-store-bench-XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) return 1;
  }
  const std::string large = dir + "/large.dat";
  const std::string small = dir + "/small.dat";
  const std::string copy = dir + "/copy.dat";
  const std::string settings = dir + "/Vellumo.ini";
  WriteBook(large, kLargeBook);
  WriteBook(small, kSmallBook);
  std::printf("book of %d records: %lld bytes\n", kLargeBook, FileSize(large));

  int count = 0;
  double countLarge = MicrosecondsEach(100000, [&] { CountRecords(large, count); });
  double countSmall = MicrosecondsEach(100000, [&] { CountRecords(small, count); });
  std::printf("CountRecords, %6d records:  %8.2f us per call\n", kLargeBook, countLarge);
  std::printf("CountRecords, %6d records:  %8.2f us per call\n", kSmallBook, countSmall);

  EntryRecord record;
  auto readPage = [&](int newest) {
    FileHandle file = OpenFileForReading(large);
    for (int n = newest; n > newest - kPage; --n) ReadRecord(file.get(), n, record);
  };
  double newestPage = MicrosecondsEach(10000, [&] { readPage(kLargeBook); });
  double middlePage = MicrosecondsEach(10000, [&] { readPage(kLargeBook / 2); });
  std::printf("one page of %d records, newest: %8.2f us (open, 10 reads, close)\n", kPage,
              newestPage);
  std::printf("one page of %d records, middle: %8.2f us\n", kPage, middlePage);

  const long memoryBefore = PeakMemoryKilobytes();
  const BookFiles book{large, settings, "Large"};
  const std::string backup = BackupFilePath(large);
  for (int round = 1; round <= kRounds; ++round) {
    int kept = kLargeBook;
    // The first round finds no backup; every later one first removes the
    // backup the round before left, as it would in use.
    double withBackup = Seconds([&] { CompressDataFile(book, kept, false); });
    std::remove(backup.c_str());
    double withoutBackup = Seconds([&] { CompressDataFile(book, kept, false); });
    std::printf("CompressDataFile, round %d: %6.3f s; ", round, withBackup);
    std::printf("with no old backup to remove %6.3f s (%d kept)\n", withoutBackup, kept);
  }
  const long memoryAfter = PeakMemoryKilobytes();
  const char* const cp[] = {"cp", large.c_str(), copy.c_str(), nullptr};
  const char* const sync[] = {"sync", copy.c_str(), nullptr};
  for (int round = 1; round <= kRounds; ++round) {
    std::remove(copy.c_str());
    double plain = Seconds([&] { Run(cp); });
    std::remove(copy.c_str());
    double flushed = Seconds([&] {
      Run(cp);
      Run(sync);
    });
    std::printf("cp, round %d:               %6.3f s; cp + sync of the copy %6.3f s\n", round,
                plain, flushed);
  }
  std::printf("peak memory: %ld kB before the compactions, %ld kB after\n", memoryBefore,
              memoryAfter);
  if (argc <= 1) std::filesystem::remove_all(dir);
  return 0;
}
