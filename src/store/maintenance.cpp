#include "store/maintenance.h"

#include <array>
#include <climits>
#include <cstdio>
#include <utility>

#include "platform/files.h"
#include "render/product.h"
#include "settings/ini.h"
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

// The texts of one kind of rewrite, in the order its steps can fail. The
// last two answer failures that would otherwise put a short file in place of
// the data or claim a rewrite that did not happen.
struct RewriteTexts {
  std::string_view prefix;
  std::string_view noSpace;       // with the data path
  std::string_view tempNotOpened;  // with the working file's path
  std::string_view tempNotWritten;
  std::string_view notReplaced;   // with the data path
};

constexpr RewriteTexts kCompaction = {
    "Compress Error: ", "%sNot enough free disk space - %s",
    "%sCouldn't open compression temp file %s", "%sCouldn't write compression temp file %s",
    "%sCouldn't replace data file %s"};
constexpr RewriteTexts kConversion = {
    "Convert Error: ", "%sNot enough free disk space %s", "%sCouldn't open temp file %s",
    "%sCouldn't write temp file %s", "%sCouldn't replace data file %s"};

constexpr std::string_view kDataNotOpened = "%sCouldn't open data file %s";
constexpr std::string_view kDataNotRead = "%sCouldn't read data file %s";
constexpr std::string_view kRecordNotLocated = "%sFailed to locate record %i in data file %s";

// How the records of the file being rewritten are laid out.
struct RewritePlan {
  const RewriteTexts* texts;
  std::size_t sourceRecordSize;  // 4235, or 4189 for the old format
  char fill;                     // what a record holds beyond the bytes read
  int records;                   // how many source records to go through
};

template <class... Args>
StoreFailure Failure(int status, std::string_view format, const Args&... args) {
  return StoreFailure{Format(format, args...), status};
}

// Sets `Locked` for as long as it lives and back to false when it ends, on
// every road out of a rewrite.
// The data file's directory as a prefix: the path up to its last '/'
// included, empty for a bare name (the current directory).
std::string DirectoryPrefix(const std::string& dataPath) {
  return dataPath.substr(0, dataPath.size() - FileNameOf(dataPath).size());
}

// Two books in one directory share the working file. Their rewrites take
// turns on a lock, held from before the data file is opened until the new
// file is in place. The lock is on a separate file that stays where it is:
// the working file itself is renamed onto the data name, so a lock on it
// would go with it, and the next rewrite would lock a fresh working file
// while the first still writes.
std::string WorkingLockPath(const std::string& dataPath) {
  return WorkingFilePath(dataPath) + ".lock";
}

long long LengthOf(std::FILE* file) {
  if (std::fseek(file, 0, SEEK_END) != 0) return -1;
  long length = std::ftell(file);
  std::rewind(file);
  return length;
}

// Reads the source records one after another. The position is kept here, so
// the file is only positioned again when a read came up short.
class RecordStream {
 public:
  RecordStream(std::FILE* file, std::size_t recordSize) : file_(file), size_(recordSize) {}

  // Fills buffer with fill and reads record number into its beginning.
  bool Read(int number, std::array<char, kRecordSize>& buffer, char fill) {
    const long long offset = (number - 1LL) * static_cast<long long>(size_);
    if (offset != position_ &&
        (offset > LONG_MAX || std::fseek(file_, static_cast<long>(offset), SEEK_SET) != 0)) {
      return false;
    }
    buffer.fill(fill);
    position_ = offset + static_cast<long long>(std::fread(buffer.data(), 1, size_, file_));
    return true;
  }
  bool failed() const { return std::ferror(file_) != 0; }
  bool ended() const { return std::feof(file_) != 0; }

 private:
  std::FILE* file_;
  std::size_t size_;
  long long position_ = -1;
};

// Copies every record that is not empty into the working file; the number
// copied, or a failure.
StoreOutcome CopyRecords(std::FILE* data, std::FILE* temp, const RewritePlan& plan,
                         const std::string& dataPath, int& copied) {
  RecordStream source(data, plan.sourceRecordSize);
  std::array<char, kRecordSize> buffer;
  copied = 0;
  for (int number = 1; number <= plan.records; ++number) {
    if (!source.Read(number, buffer, plan.fill)) {
      return Failure(1, kRecordNotLocated, plan.texts->prefix, number, dataPath);
    }
    if (buffer[0] != '\0') {
      if (std::fwrite(buffer.data(), 1, kRecordSize, temp) != kRecordSize) break;
      ++copied;
    }
    // Every record past the end of the file would read as empty: a cached
    // count far above the records in the file costs nothing.
    if (source.ended()) break;
  }
  if (source.failed()) return Failure(1, kDataNotRead, plan.texts->prefix, dataPath);
  return std::nullopt;
}

// Puts the new file in place. The old file keeps a second name as the backup
// before the rename, and the rename replaces the data name in one step, so
// there is never a moment without a file under the data name, and a process
// killed anywhere leaves the old data or the new data there. The new file is
// on disk before it takes the data name; the old backup goes first so the
// link can be made, and a requested removal of the backup waits until the
// new file is in place.
bool SwapDataFile(const std::string& dataPath, const std::string& tempPath, bool deleteBackups) {
  const std::string backupPath = BackupFilePath(dataPath);
  std::remove(backupPath.c_str());
  if (FileExists(dataPath) && !LinkFile(dataPath, backupPath) &&
      !CopyFileContents(dataPath, backupPath)) {
    return false;
  }
  if (!SyncFileToDisk(tempPath) || std::rename(tempPath.c_str(), dataPath.c_str()) != 0) {
    return false;
  }
  SyncDirectory(DirectoryPrefix(dataPath));
  if (deleteBackups) std::remove(backupPath.c_str());
  return true;
}

// Writes the working file from the open data file and swaps it in. A failure
// before the swap leaves the data file as it was.
StoreOutcome Rewrite(FileHandle data, bool workingLockHeld, const RewritePlan& plan,
                     const std::string& dataPath, int& count, bool deleteBackups) {
  const RewriteTexts& texts = *plan.texts;
  const std::string tempPath = WorkingFilePath(dataPath);
  FileHandle temp;
  // A data file that is itself named like the working file would be emptied
  // by opening the working file.
  if (workingLockHeld && tempPath != dataPath) temp.reset(std::fopen(tempPath.c_str(), "wb"));
  if (!temp) return Failure(1, texts.tempNotOpened, texts.prefix, tempPath);
  int copied = 0;
  if (StoreOutcome failed = CopyRecords(data.get(), temp.get(), plan, dataPath, copied)) {
    return failed;
  }
  data.reset();
  const bool written = std::ferror(temp.get()) == 0 && std::fclose(temp.release()) == 0;
  if (!written) return Failure(1, texts.tempNotWritten, texts.prefix, tempPath);
  if (!SwapDataFile(dataPath, tempPath, deleteBackups)) {
    return Failure(1, texts.notReplaced, texts.prefix, dataPath);
  }
  count = copied;
  return std::nullopt;
}

StoreOutcome CheckFreeSpace(const std::string& dataPath, double needed,
                            const RewriteTexts& texts) {
  if (FreeDiskSpace(dataPath) >= needed) return std::nullopt;
  return Failure(1, texts.noSpace, texts.prefix, dataPath);
}

StoreOutcome BlankRecord(const std::string& dataPath, int number, int count) {
  if (!FileExists(dataPath)) return Failure(0, "Can't find database %s<br>\n\n", dataPath);
  if (number > count) return Failure(1, "Can't delete record %i of %i<br>\n", number, count);
  FileHandle file(std::fopen(dataPath.c_str(), "rb+"));
  if (!file) return Failure(1, "Error: Couldn't open data file %s", dataPath);
  const long long offset = (number - 1LL) * static_cast<long long>(kRecordSize);
  if (number < 1 || offset > LONG_MAX ||
      std::fseek(file.get(), static_cast<long>(offset), SEEK_SET) != 0) {
    return Failure(1, "Error: Failed to locate record %i in data file %s", number, dataPath);
  }
  const EntryRecord blank{};
  const bool written = std::fwrite(RecordBytes(blank).data(), 1, kRecordSize, file.get()) ==
                           kRecordSize &&
                       std::fclose(file.release()) == 0;
  if (!written) {
    return Failure(1, "Error: Couldn't write record %i in data file %s", number, dataPath);
  }
  return std::nullopt;
}

}  // namespace

BookOffline::BookOffline(BookFiles book, bool take) : book_(std::move(book)), taken_(take) {
  if (taken_) Set(true);
}

BookOffline::~BookOffline() {
  if (taken_) Set(false);
}

void BookOffline::Set(bool locked) const {
  WriteIniBool(book_.settingsPath, book_.bookSection, kLockedKey, locked);
}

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

bool AddWelcomeRecord(const BookFiles& book, int& count) {
  return AppendWholeRecord(book.dataPath, WelcomeRecord(CurrentTime()), count, book.settingsPath,
                           book.bookSection);
}

StoreOutcome DeleteRecord(const BookFiles& book, int number, int count) {
  StoreOutcome failed = BlankRecord(book.dataPath, number, count);
  if (failed) WriteIniBool(book.settingsPath, book.bookSection, kLockedKey, false);
  return failed;
}

RewriteLock::RewriteLock(const std::string& dataPath) : lock_(WorkingLockPath(dataPath)) {}

StoreOutcome CompressDataFile(const BookFiles& book, int& count, bool deleteBackups) {
  RewriteLock working(book.dataPath);
  return CompressDataFile(book, count, deleteBackups, working);
}

StoreOutcome CompressDataFile(const BookFiles& book, int& count, bool deleteBackups,
                              const RewriteLock& working) {
  BookOffline locked(book);
  // From the count to the rename, no post may add a record: it would be
  // beyond the count, or in the old file after it was read.
  FileRewriteLock appendsWait(book.dataPath);
  // An odd-size file is compacted with the count as cached.
  CountRecords(book.dataPath, count);
  FileHandle data = OpenFileForReading(book.dataPath);
  if (!data) return Failure(1, kDataNotOpened, kCompaction.prefix, book.dataPath);
  const long long length = LengthOf(data.get());
  if (length > 0) {
    if (StoreOutcome failed = CheckFreeSpace(book.dataPath, CompactionSpaceNeeded(length),
                                             kCompaction)) {
      return failed;
    }
  }
  const RewritePlan plan{&kCompaction, kRecordSize, '\0', count};
  return Rewrite(std::move(data), working.held(), plan, book.dataPath, count, deleteBackups);
}

StoreOutcome ConvertDataFile(const BookFiles& book, int& count, bool deleteBackups) {
  // Taken before looking at the size: a second conversion waiting here must
  // find the file the first one wrote, which is no longer of the old format.
  RewriteLock working(book.dataPath);
  FileRewriteLock appendsWait(book.dataPath);
  if (CountRecords(book.dataPath, count) != -1) return std::nullopt;
  BookOffline locked(book);
  FileHandle data = OpenFileForReading(book.dataPath);
  if (!data) return Failure(1, kDataNotOpened, kConversion.prefix, book.dataPath);
  const long long length = LengthOf(data.get());
  if (length >= static_cast<long long>(kOldRecordSize)) {
    if (StoreOutcome failed = CheckFreeSpace(book.dataPath, ConversionSpaceNeeded(length),
                                             kConversion)) {
      return failed;
    }
  }
  // A partial last old record is dropped.
  const int oldCount = ClampInt(length / static_cast<long long>(kOldRecordSize), 0, INT_MAX);
  const RewritePlan plan{&kConversion, kOldRecordSize, ' ', oldCount};
  return Rewrite(std::move(data), working.held(), plan, book.dataPath, count, deleteBackups);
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

std::string WorkingFilePath(const std::string& dataPath) {
  return DirectoryPrefix(dataPath) + std::string(kWorkingFileName);
}

// A data file that already ends in ".bak" keeps its backup under its whole
// name + ".bak", so that removing the old backup never removes the data.
std::string BackupFilePath(const std::string& dataPath) {
  std::string backup = DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) +
                       std::string(kBackupExtension);
  return backup == dataPath ? dataPath + std::string(kBackupExtension) : backup;
}

}  // namespace vellumo
