#include "store/maintenance.h"

#include <array>
#include <climits>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "support/product.h"
#include "text/format.h"

namespace vellumo {
namespace {

constexpr std::string_view kWelcomeAddress = "127.0.0.1";
constexpr std::string_view kWelcomeName = "Vellumo author";
constexpr std::string_view kWelcomeText =
    "Welcome to Vellumo. I hope you find this guestbook useful\n"
    "Please see the documentation and info at ";
constexpr std::string_view kWelcomeCountry = "UK";
constexpr std::string_view kBackupExtension = ".bak";
// Records read from the source file at one time.
constexpr int kRecordsPerRead = 64;

// The texts of one kind of rewrite, in the order its steps can fail.
struct RewriteTexts {
  std::string_view prefix;
  std::string_view noSpace;        // with the data path
  std::string_view tempNotOpened;  // with the working file's path
  std::string_view tempNotWritten;
  std::string_view notReplaced;  // with the data path
  std::size_t sourceRecordSize;
  char fill;  // what a record holds beyond the bytes read
};

constexpr RewriteTexts kCompaction = {
    "Compress Error: ", "%sNot enough free disk space - %s",
    "%sCouldn't open compression temp file %s", "%sCouldn't write compression temp file %s",
    "%sCouldn't replace data file %s", kRecordSize, '\0'};
constexpr RewriteTexts kConversion = {
    "Convert Error: ", "%sNot enough free disk space %s", "%sCouldn't open temp file %s",
    "%sCouldn't write temp file %s", "%sCouldn't replace data file %s", kOldRecordSize, ' '};

constexpr std::string_view kDataNotRead = "%sCouldn't read data file %s";

template <class... Args>
StoreFailure Failure(std::string_view format, const Args&... args) {
  return StoreFailure{Format(format, args...), 1, false};
}

const RewriteTexts& TextsOf(RewriteKind kind) {
  return kind == RewriteKind::kConversion ? kConversion : kCompaction;
}

bool LeftOut(const RewritePlan& plan, int number) {
  const std::size_t index = static_cast<std::size_t>(number);
  return index < plan.leaveOut.size() && plan.leaveOut[index];
}

// Copies the records to keep into the working file, a block of records at a
// time; false when the data file cannot be read. copied counts the records
// written; writing stops at the first record that does not land.
bool CopyRecords(const LockedDataFile& data, std::FILE* temp, const RewritePlan& plan,
                 const RewriteTexts& texts, int& copied) {
  std::string block;
  std::array<char, kRecordSize> record;
  copied = 0;
  for (int first = 1; first <= plan.records; first += kRecordsPerRead) {
    const int howMany = std::min(kRecordsPerRead, plan.records - first + 1);
    block.assign(static_cast<std::size_t>(howMany) * texts.sourceRecordSize, '\0');
    const long long offset = (first - 1LL) * static_cast<long long>(texts.sourceRecordSize);
    if (!data.ReadAt(offset, block.data(), block.size())) return false;
    for (int i = 0; i < howMany; ++i) {
      const char* source = block.data() + static_cast<std::size_t>(i) * texts.sourceRecordSize;
      if (source[0] == '\0' || LeftOut(plan, first + i)) continue;
      record.fill(texts.fill);
      std::copy(source, source + texts.sourceRecordSize, record.begin());
      if (std::fwrite(record.data(), 1, kRecordSize, temp) != kRecordSize) return true;
      ++copied;
    }
  }
  return true;
}

// Puts the new file in place. The old file keeps a second name as the backup
// before the rename, and the rename replaces the data name in one step, so
// there is never a moment without a file under the data name, and a process
// killed anywhere leaves the old data or the new data there. The new file is
// on disk before it takes the data name; the old backup goes first so the
// link can be made, and a requested removal of the backup waits until the
// new file is in place.
bool SwapDataFile(const std::string& dataPath, const std::string& tempPath,
                  const std::string& backupPath, bool deleteBackup) {
  std::remove(backupPath.c_str());
  if (FileExists(dataPath) && !LinkFile(dataPath, backupPath) &&
      !CopyFileContents(dataPath, backupPath)) {
    return false;
  }
  if (!SyncFileToDisk(tempPath) || std::rename(tempPath.c_str(), dataPath.c_str()) != 0) {
    return false;
  }
  SyncDirectory(DirectoryPrefix(dataPath));
  if (deleteBackup) std::remove(backupPath.c_str());
  return true;
}

}  // namespace

EntryRecord WelcomeRecord(TimeValue now) {
  EntryRecord record;
  SetField(record.date, FormatTime("d/m/Y", now));
  SetField(record.time, FormatTime("H:i:s", now));
  SetField(record.ip, kWelcomeAddress);
  SetField(record.name, kWelcomeName);
  SetField(record.message, std::string(kWelcomeText) + std::string(kProductWebsite));
  SetField(record.geo_code, kWelcomeCountry);
  return record;
}

StoreOutcome RewriteDataFile(const LockedDataFile& data, const std::string& dataPath,
                             const RewritePlan& plan, int& count) {
  const RewriteTexts& texts = TextsOf(plan.kind);
  const long long length = data.Size();
  const double needed = plan.kind == RewriteKind::kConversion ? ConversionSpaceNeeded(length)
                                                              : CompactionSpaceNeeded(length);
  if (length > 0 && FreeDiskSpace(dataPath) < needed) {
    StoreFailure failure = Failure(texts.noSpace, texts.prefix, dataPath);
    failure.noSpace = true;
    return failure;
  }
  const std::string tempPath = WorkingFilePath(dataPath);
  // A data file that is itself named like the working file would be emptied
  // by opening the working file.
  FileHandle temp;
  if (tempPath != dataPath) temp.reset(std::fopen(tempPath.c_str(), "wb"));
  if (!temp) return Failure(texts.tempNotOpened, texts.prefix, tempPath);
  int copied = 0;
  if (!CopyRecords(data, temp.get(), plan, texts, copied)) {
    return Failure(kDataNotRead, texts.prefix, dataPath);
  }
  const bool written = std::ferror(temp.get()) == 0 && std::fclose(temp.release()) == 0;
  if (!written) return Failure(texts.tempNotWritten, texts.prefix, tempPath);
  if (!SwapDataFile(dataPath, tempPath, plan.backupPath, plan.deleteBackup)) {
    return Failure(texts.notReplaced, texts.prefix, dataPath);
  }
  count = copied;
  return std::nullopt;
}

double FreeDiskSpace(const std::string& dataPath) {
  return AvailableDiskSpace(DirectoryPrefix(dataPath));
}

double CompactionSpaceNeeded(long long length) {
  return static_cast<double>(length) + static_cast<double>(kRecordSize);
}

double ConversionSpaceNeeded(long long length) {
  return static_cast<double>(length) * static_cast<double>(kRecordSize) /
             static_cast<double>(kOldRecordSize) +
         static_cast<double>(kRecordSize);
}

std::string DirectoryPrefix(const std::string& dataPath) {
  return dataPath.substr(0, dataPath.size() - FileNameOf(dataPath).size());
}

std::string WorkingFilePath(const std::string& dataPath) {
  return DirectoryPrefix(dataPath) + std::string(kWorkingFileName);
}

// The lock is on a separate file that stays where it is: the working file
// itself is renamed onto the data name, so a lock on it would go with it, and
// the next rewrite would lock a fresh working file while the first still
// writes.
std::string WorkingLockPath(const std::string& dataPath) {
  return WorkingFilePath(dataPath) + ".lock";
}

// A data file that already ends in ".bak" keeps its backup under its whole
// name + ".bak", so that removing the old backup never removes the data.
std::string BackupFilePath(const std::string& dataPath) {
  std::string backup = DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) +
                       std::string(kBackupExtension);
  return backup == dataPath ? dataPath + std::string(kBackupExtension) : backup;
}

std::string ConversionBackupPath(const std::string& dataPath, TimeValue now) {
  return DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) + ".old-format-" +
         FormatTime("Ymd-His", now) + std::string(kBackupExtension);
}

}  // namespace vellumo
