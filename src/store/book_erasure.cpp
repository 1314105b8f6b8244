#include "store/book_erasure.h"

#include "platform/book_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/book_backup.h"
#include "store/book_log.h"
#include "store/pending_store.h"

namespace vellumo {
namespace {

// A backup is filtered again at most this often when it keeps changing
// while it is filtered.
constexpr int kFilterAttempts = 3;
constexpr long long kCopyBlock = 1 << 20;

// Writes the frames of the backup that are not the person's entries to the
// temporary path; a base keeps its header. The bytes after the last whole
// frame (there should be none) are kept as they are. found counts the
// entries left out.
bool FilterBackup(const std::string& path, const std::string& temporary,
                  const ErasureTarget& target, int& found) {
  const BookFile source(path, BookFile::Mode::kRead);
  const BookFile out(temporary, BookFile::Mode::kFresh);
  if (!source.open() || !out.open()) return false;
  std::string head;
  std::string generation;
  const bool base = source.ReadInto(0, kLogHeaderSize, head) &&
                    ReadLogHeader(head, kLogMagic, generation);
  long long end = 0;
  std::string kept = base ? head : std::string();
  WriteFailure failure = WriteFailure::kNone;
  found = 0;
  const FrameScan scan = ScanFrames(
      source, base ? static_cast<long long>(kLogHeaderSize) : 0, source.Size(),
      [&](const Frame& frame, long long) {
        Entry entry;
        if (frame.kind == kEntryFrame && ReadEntryFrame(frame.payload, entry) &&
            EntryBelongsTo(entry, target)) {
          ++found;
          return true;
        }
        kept += SealFrame(frame.kind, frame.payload);  // the same bytes again
        if (kept.size() >= static_cast<std::size_t>(kCopyBlock)) {
          failure = out.Append(kept, end);
          kept.clear();
        }
        return failure == WriteFailure::kNone;
      });
  if (scan.readFailed || failure != WriteFailure::kNone) return false;
  if (!kept.empty() && out.Append(kept, end) != WriteFailure::kNone) return false;
  const long long rest = source.Size() - scan.wholeEnd;
  return (rest <= 0 || out.AppendCopy(source, scan.wholeEnd, rest) == WriteFailure::kNone) &&
         out.Flush();
}

// Writes one backup anew without the person's entries, renaming it into
// place under the log's exclusive lock (which the backups' own writers
// hold) only when it did not change meanwhile. False when it could not be
// done.
bool EraseFromBackup(const BookPaths& paths, const BookOptions& options,
                     const std::string& path, const ErasureTarget& target, bool& changed) {
  // Only an erasure, which holds the book's lock, makes this file: one
  // found now was left by a killed erasure.
  const std::string temporary = path + ".erasing";
  DeleteFile(temporary);
  for (int attempt = 0; attempt < kFilterAttempts; ++attempt) {
    FileStamp before;
    int found = 0;
    if (!StampFile(path, before)) return true;  // removed meanwhile
    if (!FilterBackup(path, temporary, target, found)) {
      DeleteFile(temporary);
      return false;
    }
    if (found == 0) {
      DeleteFile(temporary);
      return true;
    }
    BookLog writer;
    if (writer.OpenForWriting(paths, options.lockWaitMilliseconds) != StoreStatus::kDone) {
      DeleteFile(temporary);
      return false;
    }
    FileStamp now;
    if (StampFile(path, now) && now == before) {
      changed = RenameFile(temporary, path);
      return changed;
    }
  }
  DeleteFile(temporary);
  return false;
}

void EraseFromCopies(const std::vector<DataCopy>& copies, const ErasureTarget& target,
                     PersonErased& erased) {
  for (const DataCopy& copy : copies) {
    const CopyFinding finding = FindInCopy(copy, target);
    if (finding.entries == 0 && !finding.removeWhole) continue;
    if (!EraseFromCopy(copy, target)) {
      erased.status = StoreStatus::kFailed;
    } else if (finding.removeWhole) {
      erased.copiesRemoved.push_back(copy.path);
    } else {
      erased.copiesChanged.push_back(copy.path);
    }
  }
}

PersonErased EraseFromOldBook(const Book& book, const ErasureTarget& target) {
  PersonErased erased;
  const EntryTest theirs = [&target](const Entry& entry) { return EntryBelongsTo(entry, target); };
  const EntriesDeleted deleted = book.DeleteWhere(theirs);
  if ((erased.status = deleted.status) != StoreStatus::kDone) return erased;
  erased.entries = static_cast<int>(deleted.deleted.size());
  const HeldDecided held = book.RemoveHeldWhere(theirs);
  if ((erased.status = held.status) != StoreStatus::kDone) return erased;
  erased.held = static_cast<int>(held.entries.size());
  EraseFromCopies(CopiesOfDataFile(book.paths().log), target, erased);
  return erased;
}

}  // namespace

PersonErased ErasePerson(const Book& book, const ErasureTarget& target) {
  if (book.format() == BookFormat::kOld) return EraseFromOldBook(book, target);
  PersonErased erased;
  const EntryTest theirs = [&target](const Entry& entry) { return EntryBelongsTo(entry, target); };
  const EntriesDeleted deleted = book.DeleteWhere(theirs);
  if ((erased.status = deleted.status) != StoreStatus::kDone) return erased;
  erased.entries = static_cast<int>(deleted.deleted.size());
  // Entries of theirs deleted before are still in the log's bytes too: the
  // compaction is made whatever this deletion found.
  if ((erased.status = book.Compact().status) != StoreStatus::kDone) return erased;
  const HeldDecided held = book.RemoveHeldWhere(theirs);
  if ((erased.status = held.status) != StoreStatus::kDone) return erased;
  erased.held = static_cast<int>(held.entries.size());
  // No compaction makes a new base while the backups are filtered.
  const ExclusiveFileLock lock(book.paths().lock, book.options().lockWaitMilliseconds);
  if (!lock.held()) {
    erased.status = StoreStatus::kBusy;
    return erased;
  }
  for (const std::string& backup : BackupFilesOf(book.paths())) {
    bool changed = false;
    if (!EraseFromBackup(book.paths(), book.options(), backup, target, changed)) {
      erased.status = StoreStatus::kFailed;
    } else if (changed) {
      erased.copiesChanged.push_back(backup);
    }
  }
  EraseFromCopies(OldCopiesOfCurrentBook(book.paths().log), target, erased);
  return erased;
}

}  // namespace vellumo
