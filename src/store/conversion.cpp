#include "store/conversion.h"

#include <algorithm>
#include <array>

#include "platform/data_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/book_log.h"
#include "store/daily_backup.h"
#include "store/held_entries.h"
#include "store/log_builder.h"
#include "store/maintenance.h"
#include "store/old_entries.h"
#include "store/pending_store.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::array<std::size_t, 2> kRecordSizes = {kRecordSize, kOldRecordSize};
// Records read at a time.
constexpr long long kRecordsPerRead = 64;
// Record starts looked at, at each end of the file, to tell the size.
constexpr long long kRecordsJudged = 64;
constexpr std::string_view kOldFormatInfix = ".old-format-";

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsDigitAscii);
}

bool IsDate(std::string_view bytes) {
  return bytes.size() >= kDateWidth && bytes[2] == '/' && bytes[5] == '/' &&
         IsDigits(bytes.substr(0, 2)) && IsDigits(bytes.substr(3, 2)) && IsDigits(bytes.substr(6, 4));
}

// How many of the first and last whole records of that size start with a
// date; -1 when one starts with neither a date nor the NUL of a blanked
// record.
long long DatesAtRecordStarts(const LockedDataFile& old, long long length, std::size_t size) {
  const long long records = length / static_cast<long long>(size);
  long long dates = 0;
  std::array<char, kDateWidth> start{};
  for (long long n = 0; n < records; ++n) {
    if (n == kRecordsJudged && records > 2 * kRecordsJudged) n = records - kRecordsJudged;
    if (!old.ReadAt(n * static_cast<long long>(size), start.data(), start.size())) return -1;
    if (IsDate(std::string_view(start.data(), start.size()))) {
      ++dates;
    } else if (start[0] != '\0') {
      return -1;
    }
  }
  return dates;
}

// The record size of an old file: of the sizes whose records all start as
// records do, the one whose records start with a date most often (a blanked
// record's NUL would also be found inside a record of the other size).
std::size_t RecordSizeOf(const LockedDataFile& old, long long length) {
  std::size_t best = kRecordSize;
  long long bestDates = 0;
  for (std::size_t size : kRecordSizes) {
    const long long dates = DatesAtRecordStarts(old, length, size);
    if (dates > bestDates) {
      best = size;
      bestDates = dates;
    }
  }
  return best;
}

// The entry frames of the whole records, in order; a blank record stays a
// hole, and the highest number keeps a deletion mark when it is one.
bool ConvertRecords(const LockedDataFile& old, long long records, std::size_t size,
                    LogBuilder& out, int& converted) {
  std::string block;
  for (long long first = 0; first < records; first += kRecordsPerRead) {
    const long long count = std::min(kRecordsPerRead, records - first);
    block.assign(static_cast<std::size_t>(count) * size, '\0');
    if (!old.ReadAt(first * static_cast<long long>(size), block.data(), block.size())) {
      return false;
    }
    for (long long i = 0; i < count; ++i) {
      // A record of the older size is read padded with spaces, as the
      // program always converted them, so it has the identity it would have
      // had in a book of the newer size.
      EntryRecord record;
      std::fill(RecordBytes(record), RecordBytes(record) + kRecordSize, ' ');
      std::copy_n(block.data() + i * static_cast<long long>(size), size, RecordBytes(record));
      if (IsEmptyRecord(record)) continue;
      const int number = static_cast<int>(first + i + 1);
      if (!out.Add(EntryFrame(EntryOfRecord(record, number), static_cast<std::uint64_t>(number)))) {
        return false;
      }
      ++converted;
    }
  }
  if (static_cast<long long>(out.slotCount()) < records) {
    return out.Add(DeletionFrame(static_cast<std::uint64_t>(records), std::string(), 0, 0));
  }
  return true;
}

// The held entries of an old book, in frames, under the pending file's
// exclusive lock. A missing file is nothing to do.
StoreStatus ConvertHeld(const BookPaths& paths) {
  const LockedDataFile file(paths.pending, LockedDataFile::Mode::kRewrite);
  if (file.state() == LockedDataFile::State::kMissing) return StoreStatus::kDone;
  if (!file.locked()) return StatusOf(file.state());
  std::vector<Entry> entries;
  const long long whole = file.Size() - file.Size() % static_cast<long long>(kRecordSize);
  char first = 0;
  if (file.Size() > 0 && file.ReadAt(0, &first, 1) && first == kHeldMagic[0]) {
    return StoreStatus::kDone;  // of the current format already
  }
  for (long long at = 0; at < whole; at += static_cast<long long>(kRecordSize)) {
    EntryRecord record;
    if (!file.ReadAt(at, RecordBytes(record), kRecordSize)) return StoreStatus::kUnreadable;
    if (!IsEmptyRecord(record)) {
      entries.push_back(EntryOfRecord(record, static_cast<int>(entries.size()) + 1));
    }
  }
  return WriteHeldFile(paths.pending, entries);
}

// The old format's daily copies, kept under names the new backups never use.
void KeepOldDailyCopies(const BookPaths& paths) {
  for (const DailyBackup& day : ListDailyBackups(paths.log)) {
    RenameFile(day.path, paths.directory + paths.title + std::string(kOldFormatInfix) + day.day +
                             ".bak");
  }
}

// The old file keeps a second name (or a copy where the file system has no
// hard links), then the new index and log take their names.
bool PutInPlace(const BookPaths& paths, const std::string& kept) {
  if (!LinkFile(paths.log, kept) && !CopyFileContents(paths.log, kept)) return false;
  if (!RenameFile(paths.convertIndex, paths.index) || !RenameFile(paths.convertLog, paths.log)) {
    return false;
  }
  SyncDirectory(paths.directory);
  return true;
}

// The conversion proper, with both locks held.
Converted Convert(const BookPaths& paths, const LockedDataFile& old) {
  Converted result;
  const long long length = old.Size();
  const std::size_t size = RecordSizeOf(old, length);
  const long long records = length / static_cast<long long>(size);
  const long long whole = records * static_cast<long long>(size);
  // Frames of the records' text are smaller than the padded records unless
  // the text is mostly characters of two or three bytes in UTF-8; a write
  // that meets a full disk refuses all the same.
  const double needed = static_cast<double>(length) +
                        static_cast<double>(records) * static_cast<double>(kSlotSize);
  const double space = FreeDiskSpace(paths.log);
  if (space >= 0 && space < needed) {
    result.status = StoreStatus::kNoSpace;
    return result;
  }
  RemoveRewriteLeftovers(paths);
  LogBuilder out(paths.convertLog, paths.convertIndex);
  const std::string generation = NewGeneration();
  if (generation.empty() || !out.Start(generation, 0) ||
      !ConvertRecords(old, records, size, out, result.entries) || !out.Finish()) {
    result.status = out.failure() == WriteFailure::kNoSpace ? StoreStatus::kNoSpace
                                                            : StoreStatus::kFailed;
    RemoveRewriteLeftovers(paths);
    return result;
  }
  result.oldFileKept = ConversionBackupPath(paths.log, CurrentTime());
  if (!PutInPlace(paths, result.oldFileKept)) {
    result.status = StoreStatus::kFailed;
    DeleteFile(result.oldFileKept);
    RemoveRewriteLeftovers(paths);
    return result;
  }
  // The book is converted: a torn end is kept in the torn file too (the old
  // file kept has it as well), then the held entries and the old copies.
  if (whole < length) {
    std::string tail(static_cast<std::size_t>(length - whole), '\0');
    if (old.ReadAt(whole, tail.data(), tail.size()) && AppendToFile(paths.torn, tail) == 1) {
      result.setAsideBytes = length - whole;
    }
  }
  KeepOldDailyCopies(paths);
  const StoreStatus held = ConvertHeld(paths);
  if (held != StoreStatus::kDone) result.status = held;
  return result;
}

}  // namespace

Converted ConvertToCurrent(const BookPaths& paths, const BookOptions& options) {
  Converted result;
  const ExclusiveFileLock lock(paths.lock, options.lockWaitMilliseconds);
  if (!lock.held()) {
    result.status = StoreStatus::kBusy;
    return result;
  }
  if (FormatOfDataFile(paths.log) != BookFormat::kOld) {
    result.alreadyCurrent = true;
    return result;
  }
  // An approval the old code left half done is finished in the old book.
  const PendingStore oldHeld(BookStore(paths.log, false));
  result.status = oldHeld.FinishInterruptedApproval();
  if (result.status != StoreStatus::kDone) return result;
  const LockedDataFile old(paths.log, LockedDataFile::Mode::kRewrite,
                           options.lockWaitMilliseconds);
  if (!old.locked()) {
    result.status = StatusOf(old.state());
    return result;
  }
  char first = 0;
  if (!old.ReadAt(0, &first, 1) || first == kLogMagic[0]) {
    result.alreadyCurrent = first == kLogMagic[0];
    return result;
  }
  return Convert(paths, old);
}

}  // namespace vellumo
