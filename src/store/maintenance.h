#pragma once
// The rewrites of a book's data file, and the records and names they need:
// the welcome record that starts a book, the compaction that leaves out
// deleted and blank records, the conversion of a file of the old record
// format, and the working and backup files beside the data file.
//
// A rewrite never changes the data file in place. It builds the new file
// under the working name "Vellumo.$$$" beside it, keeps the old file under a
// backup name (a second link to it, or a copy), and puts the new file in
// place with one rename, so that the data name always holds either the whole
// old file or the whole new one. BookStore runs rewrites under the data
// file's exclusive lock, which keeps appends out meanwhile, and under the
// working file's lock, which two books in one folder take turns on.
//
// Nothing here prints: a failure comes back as the message for the error
// page and the exit status to end the request with.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_file.h"
#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

// One working file for every book in a directory.
constexpr std::string_view kWorkingFileName = "Vellumo.$$$";

struct StoreFailure {
  std::string message;  // an HTML fragment for the error page
  int status = 1;       // the exit status after the page
  bool noSpace = false;  // the disk is full
};
// Nothing when the operation went through.
using StoreOutcome = std::optional<StoreFailure>;

// The record that starts a book, dated now.
EntryRecord WelcomeRecord(TimeValue now);

// The two kinds of rewrite.
enum class RewriteKind { kCompaction, kConversion };

// What a rewrite copies: the records of the source file one after another
// (records of kOldRecordSize bytes for a conversion, padded with spaces),
// leaving out blank records and the record numbers marked in leaveOut (an
// index of numbers; shorter than the file: nothing beyond it is left out).
struct RewritePlan {
  RewriteKind kind = RewriteKind::kCompaction;
  int records = 0;
  std::vector<bool> leaveOut;
  std::string backupPath;
  bool deleteBackup = false;
};

// Rewrites the data file (held under its exclusive lock) as the plan says and
// puts the new file in place; count gets the number of records written. A
// failure before the rename leaves the data file as it was.
StoreOutcome RewriteDataFile(const LockedDataFile& data, const std::string& dataPath,
                             const RewritePlan& plan, int& count);

// The free space, in bytes this process may use, of the file system that
// holds the data file: -1 when its directory does not exist, 0 when the
// system cannot tell.
double FreeDiskSpace(const std::string& dataPath);

// The free space a rewrite asks for: room for a whole new copy plus one
// record.
double CompactionSpaceNeeded(long long length);
double ConversionSpaceNeeded(long long length);

// The working file of a data file, and the lock file its rewrites take
// turns on.
std::string WorkingFilePath(const std::string& dataPath);
std::string WorkingLockPath(const std::string& dataPath);
// The backup a compaction keeps: the data file's title + ".bak".
std::string BackupFilePath(const std::string& dataPath);
// The backup a conversion keeps, under a name of its own that no later
// compaction's backup takes: the title + ".old-format-" + the moment +
// ".bak".
std::string ConversionBackupPath(const std::string& dataPath, TimeValue now);

// The data file's directory as a prefix: the path up to its last '/'
// included, empty for a bare name (the current directory).
std::string DirectoryPrefix(const std::string& dataPath);

}  // namespace vellumo
