#include "store/book_backup.h"

#include "platform/directory.h"
#include "platform/files.h"
#include "store/daily_backup.h"
#include "text/format.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The generation of a log-shaped file (a base); empty when it has none.
std::string GenerationOfFile(const std::string& path) {
  const BookFile file(path, BookFile::Mode::kRead);
  std::string bytes;
  std::string generation;
  if (!file.open() || !file.ReadInto(0, kLogHeaderSize, bytes) ||
      !ReadLogHeader(bytes, kLogMagic, generation)) {
    return std::string();
  }
  return generation;
}

void RemoveDayFiles(const BookPaths& paths) {
  for (const DailyBackup& day : ListDailyBackups(paths.log)) DeleteFile(day.path);
}

// Where the last backup ended in the log: the base and the day files one
// after the other. -1 when they do not make a chain that the log continues
// (a file removed by hand): a new base is then made.
long long ChainEnd(const BookLog& writer) {
  long long end = FileSize(writer.paths().base);
  for (const DailyBackup& day : ListDailyBackups(writer.paths().log)) {
    const long long size = FileSize(day.path);
    if (size < 0) return -1;
    end += size;
  }
  if (end < static_cast<long long>(kLogHeaderSize) || end > writer.end()) return -1;
  if (end == writer.end()) return end;
  char mark = 0;
  return writer.logFile().ReadAt(end, &mark, 1) == 1 && mark == kFrameMark ? end : -1;
}

// A new chain: the prepared base when it is of this log and the log goes on
// from its end, else a full copy of the log.
bool StartChain(const BookLog& writer) {
  const BookPaths& paths = writer.paths();
  RemoveDayFiles(paths);
  const long long prepared = FileSize(paths.nextBase);
  if (prepared >= static_cast<long long>(kLogHeaderSize) && prepared <= writer.end() &&
      GenerationOfFile(paths.nextBase) == writer.generation() &&
      RenameFile(paths.nextBase, paths.base)) {
    SyncDirectory(paths.directory);
    return true;
  }
  DeleteFile(paths.nextBase);
  if (!CopyToFile(writer.logFile(), 0, writer.end(), paths.backupTemporary)) return false;
  return RenameFile(paths.backupTemporary, paths.base);
}

// A prune killed between adding a day to the base and removing the day:
// the base is cut back to where it ended, and the prune is made again.
void UndoHalfMerge(const BookPaths& paths) {
  FileContent note;
  if (ReadFileContent(paths.merging, note) != 1) return;
  const std::size_t space = note.bytes.find(' ');
  const long long size = ParseLeadingInt(note.bytes);
  const std::string day = space == std::string::npos ? std::string() : note.bytes.substr(space + 1);
  if (!day.empty() && FileExists(paths.directory + day)) {
    const BookFile base(paths.base, BookFile::Mode::kUpdate);
    if (base.open() && size >= static_cast<long long>(kLogHeaderSize) && size <= base.Size()) {
      static_cast<void>(base.Truncate(size));
      static_cast<void>(base.Flush());
    }
  }
  DeleteFile(paths.merging);
}

// The oldest day files beyond `keep` are added to the base, oldest first.
void Prune(const BookPaths& paths, int keep) {
  std::vector<DailyBackup> days = ListDailyBackups(paths.log);
  for (std::size_t n = 0; n + static_cast<std::size_t>(keep) < days.size(); ++n) {
    const BookFile base(paths.base, BookFile::Mode::kUpdate);
    const BookFile day(days[n].path, BookFile::Mode::kRead);
    if (!base.open() || !day.open()) return;
    const std::string note = Format("%s %s", std::to_string(base.Size()),
                                    std::string(FileNameOf(days[n].path)));
    if (ReplaceFile(paths.merging, note) != WriteFailure::kNone) return;
    if (base.AppendCopy(day, 0, day.Size()) != WriteFailure::kNone || !base.Flush()) {
      DeleteFile(paths.merging);
      return;
    }
    DeleteFile(days[n].path);
    DeleteFile(paths.merging);
  }
}

}  // namespace

TimeValue BackupDay(const BookOptions& options) {
  return options.today != 0 ? options.today : CurrentTime();
}

bool CopyToFile(const BookFile& source, long long from, long long length,
                const std::string& path) {
  const BookFile copy(path, BookFile::Mode::kFresh);
  const bool copied = copy.open() && copy.AppendCopy(source, from, length) == WriteFailure::kNone &&
                      copy.Flush();
  if (!copied) DeleteFile(path);
  return copied;
}

BackupOutcome KeepTodaysBackup(const BookLog& writer, const BookOptions& options) {
  if (options.dailyBackups <= 0) return BackupOutcome::kNone;
  const BookPaths& paths = writer.paths();
  const std::string todays = DailyBackupPath(paths.log, BackupDay(options));
  if (FileExists(todays)) return BackupOutcome::kNone;
  UndoHalfMerge(paths);
  long long end = GenerationOfFile(paths.base) == writer.generation() ? ChainEnd(writer) : -1;
  if (end < 0) {
    if (!StartChain(writer)) return BackupOutcome::kFailed;
    end = FileSize(paths.base);
  }
  // The day's file may be empty (nothing was appended since the last
  // backup): it still tells that the day's backup is made.
  if (!CopyToFile(writer.logFile(), end, writer.end() - end, paths.backupTemporary) ||
      !RenameFile(paths.backupTemporary, todays)) {
    DeleteFile(paths.backupTemporary);
    return BackupOutcome::kFailed;
  }
  SyncDirectory(paths.directory);
  Prune(paths, options.dailyBackups);
  return BackupOutcome::kMade;
}

std::vector<std::string> BackupFilesOf(const BookPaths& paths) {
  std::vector<std::string> files;
  for (const std::string& path : {paths.base, paths.nextBase}) {
    if (FileExists(path)) files.push_back(path);
  }
  for (const DailyBackup& day : ListDailyBackups(paths.log)) files.push_back(day.path);
  return files;
}

}  // namespace vellumo
