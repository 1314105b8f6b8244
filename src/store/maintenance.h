#pragma once
// The changes to a book's data file other than a visitor's new entry: the
// welcome record that starts a book, blanking a deleted record, compacting
// the file so blank records disappear, and converting a file of the old
// record format.
//
// Compaction and conversion never rewrite the data file in place. They build
// the new file under the working name "Vellumo.$$$" beside it, keep the old
// file under the backup name (the data file's title + ".bak"), and put the
// new file in place with one rename, so that the data name always holds
// either the whole old file or the whole new one. While they work, the
// book's `Locked` setting is true, which sends visitors to the "temporarily
// offline" page; it is set back to false whichever way they end. A post
// that got past that page just before still appends its record: the rewrite
// holds the data file locked from before it counts the records until the
// new file has the data name, and the post waits and then appends to the
// new file (AppendToReplaceableFile), so no entry ends up in the backup only.
//
// Nothing here prints: a failure comes back as the message for the error
// page and the exit status to end the request with.
#include <optional>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

// The settings key of a book's offline switch, which is also its lock.
constexpr std::string_view kLockedKey = "Locked";
// One working file for every book in a directory.
constexpr std::string_view kWorkingFileName = "Vellumo.$$$";

// Where a book keeps its records and its settings.
struct BookFiles {
  std::string dataPath;
  std::string settingsPath;
  std::string bookSection;
};

// Marks the book offline (`Locked` true) for as long as it lives and back
// online afterwards, on every way out. With `take` false it leaves `Locked`
// alone: a book the administrator had already taken offline stays so.
class BookOffline {
 public:
  explicit BookOffline(BookFiles book, bool take = true);
  ~BookOffline();
  BookOffline(const BookOffline&) = delete;
  BookOffline& operator=(const BookOffline&) = delete;

 private:
  void Set(bool locked) const;
  BookFiles book_;
  bool taken_;
};

struct StoreFailure {
  std::string message;  // an HTML fragment for the error page
  int status = 1;       // the exit status after the page
};
// Nothing when the operation went through.
using StoreOutcome = std::optional<StoreFailure>;

// The record that starts a book, dated now.
EntryRecord WelcomeRecord(TimeValue now);

// Appends the welcome record, adds 1 to count and writes RecordCount. False
// when the data file cannot be opened or written; count and RecordCount are
// then as they were.
bool AddWelcomeRecord(const BookFiles& book, int& count);

// Writes a blank record over record number, so that it reads as empty; the
// file keeps its length. On failure `Locked` is set back to false (the
// deletion runs with the book locked) and the failure tells why:
// "Can't find database %s<br>\n\n" (status 0), "Can't delete record %i of
// %i<br>\n", "Error: Couldn't open data file %s", "Error: Failed to locate
// record %i in data file %s", "Error: Couldn't write record %i in data file
// %s" (status 1).
StoreOutcome DeleteRecord(const BookFiles& book, int number, int count);

// The lock that the rewrites of a book's data file take turns on, held for as
// long as it lives. A deletion holds it from before it blanks its record
// until the compaction that follows is done, so that two deletions never
// interleave their steps: neither blanks a record in a file that the other
// is copying, nor in the old file that the other's rename has just replaced.
class RewriteLock {
 public:
  explicit RewriteLock(const std::string& dataPath);
  bool held() const { return lock_.held(); }

 private:
  ExclusiveFileLock lock_;
};

// Rewrites the data file without its empty records and sets count to the
// number kept. The old file stays as the backup unless deleteBackups. The
// first form takes the rewrite lock itself; the second runs under the lock
// its caller holds.
StoreOutcome CompressDataFile(const BookFiles& book, int& count, bool deleteBackups);
StoreOutcome CompressDataFile(const BookFiles& book, int& count, bool deleteBackups,
                              const RewriteLock& held);

// Converts a data file of the old format (its length is not a whole number of
// records) to whole records, each old record followed by 46 spaces, and sets
// count to the number kept. A file that is not of odd size is left alone.
StoreOutcome ConvertDataFile(const BookFiles& book, int& count, bool deleteBackups);

// The free space, in bytes this process may use, of the file system that
// holds the data file: -1 when its directory does not exist, 0 when the
// system cannot tell.
double FreeDiskSpace(const std::string& dataPath);

// The free space a rewrite asks for: room for a whole new copy plus one
// record.
double CompactionSpaceNeeded(long long length);
double ConversionSpaceNeeded(long long length);

// The working file and the backup file of a data file, in its directory.
std::string WorkingFilePath(const std::string& dataPath);
std::string BackupFilePath(const std::string& dataPath);

}  // namespace vellumo
