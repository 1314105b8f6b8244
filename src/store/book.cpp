/*
 * Sends every call to the code for the format the data file is in right now. Current-format books
 * go to the free functions over the entry log and held frames. Old-format books go to BookStore
 * and PendingStore, which are built on paths_.log for each call. Dispatch checks the format on
 * every call, so a Book that outlives a conversion follows it. The helpers in the unnamed
 * namespace turn the old code's records and results into the same Entry, page and count values the
 * current code returns. Book itself keeps only its paths, options and the backup flag.
 */
#include "store/book.h"

#include <algorithm>
#include <utility>

#include "platform/files.h"
#include "store/book_store.h"
#include "store/old_entries.h"
#include "store/pending_store.h"
#include "store/signers.h"

namespace vellumo {
namespace {

// These two overloads let Dispatch read a status both from old code that returns a bare
// StoreStatus and from old code that returns a struct with a status field.
StoreStatus StatusIn(StoreStatus status) { return status; }
template <class Result>
StoreStatus StatusIn(const Result& result) {
  return result.status;
}

// The old format's code for a book of the old format, the current format's
// for any other; when the old code finds that a conversion has just put an
// entry log in the old file's place, the current format's code after all.
template <class Current, class Old>
auto Dispatch(const BookPaths& paths, const Current& current, const Old& old) -> decltype(current()) {
  // The format is read from the data file at each call, not stored at construction.
  if (FormatOfDataFile(paths.log) != BookFormat::kOld) return current();
  // Busy from the old code while the file is no longer old means a conversion replaced it during
  // the call, so the call runs again on the current format. Busy on a still-old file is passed
  // back as it is.
  auto result = old();
  if (StatusIn(result) == StoreStatus::kBusy && FormatOfDataFile(paths.log) != BookFormat::kOld) {
    return current();
  }
  return result;
}

// The state of an old file for validators: its size and its time stamps.
std::string OldState(const std::string& path) {
  // An empty string comes back when the file cannot be stamped. A size of 512, a modified time of
  // 7 and an inode of 3 give "old-512-7-3", so any rewrite or replacement changes the validator.
  FileStamp stamp;
  if (!StampFile(path, stamp)) return std::string();
  return "old-" + std::to_string(stamp.size) + "-" + std::to_string(stamp.modifiedNanoseconds) +
         "-" + std::to_string(stamp.inode);
}

// Entries are numbered 1, 2, 3… in record order, whatever numbers the records had in the file.
std::vector<Entry> EntriesOfRecords(const std::vector<EntryRecord>& records) {
  std::vector<Entry> entries;
  for (const EntryRecord& record : records) {
    entries.push_back(EntryOfRecord(record, static_cast<int>(entries.size()) + 1));
  }
  return entries;
}

BookStore::RecordTest RecordTestOf(const EntryTest& test) {
  // The test is copied into the lambda so it outlives the caller's reference. Records are turned
  // into entries numbered 0 because the test only judges their content.
  return [test](const EntryRecord& record) { return test(EntryOfRecord(record, 0)); };
}

EntriesDeleted DeletedOf(const Deletion& deletion) {
  EntriesDeleted deleted;
  deleted.status = deletion.status;
  deleted.deleted = deletion.deleted;
  deleted.gone = deletion.gone;
  deleted.count = deletion.count;
  return deleted;
}

HeldDecided DecidedOf(const Decided& decided) {
  HeldDecided held;
  held.status = decided.status;
  held.entries = EntriesOfRecords(decided.records);
  held.gone = decided.gone;
  held.lastNumber = decided.lastNumber;
  return held;
}

EntriesAdded AddedOf(const Appended& appended, const std::vector<EntryRecord>& records) {
  EntriesAdded added;
  added.status = appended.status;
  if (appended.status != StoreStatus::kDone) return added;
  // The loop counts back from the number the old store reports for the last appended record. With
  // appended.number 12 and three records, numbering starts at 9 and hands out 10, 11 and 12. On
  // any other status, numbers and identities stay empty.
  int number = appended.number - static_cast<int>(records.size());
  for (const EntryRecord& record : records) {
    added.numbers.push_back(++number);
    added.identities.push_back(EntryIdentity(record));
  }
  return added;
}

EntryPage OldPage(const BookStore& store, int anchor, int howMany) {
  EntryPage page;
  const BookCount counted = store.Count();
  page.status = counted.status;
  if (page.status != StoreStatus::kDone) return page;
  page.count = counted.count;
  page.newest = counted.count;
  // The page's validator is the old file's stamp, so it changes whenever the file is rewritten.
  page.state = OldState(store.dataPath());
  // An anchor outside 1..count falls back to the newest entry. With count 50, anchor 0 and howMany
  // 10: from is 50, older is 40 and newer is 0. With anchor 30: older is 20 and newer is min(50,
  // 40), which is 40.
  const int from = anchor >= 1 && anchor <= counted.count ? anchor : counted.count;
  // A negative howMany reads nothing instead of being passed on.
  const int shown = std::max(howMany, 0);
  const BookPage records = store.ReadNewest(from, shown);
  page.status = records.status;
  for (const NumberedRecord& numbered : records.records) {
    // Empty records are skipped, so a page can hold fewer than `shown` entries even though older
    // and newer are worked out as if it were full.
    if (!IsEmptyRecord(numbered.record)) {
      page.entries.push_back(EntryOfRecord(numbered.record, numbered.number));
    }
  }
  page.older = from - shown >= 1 ? from - shown : 0;
  page.newer = from < counted.count ? std::min(counted.count, from + shown) : 0;
  return page;
}

}  // namespace

Book::Book(std::string dataPath, BookOptions options, bool deleteBackups)
    : paths_(PathsOf(dataPath)), options_(options), deleteBackups_(deleteBackups) {}

BookCounted Book::Count() const {
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return CountCurrent(paths_, options_); },
      [&] {
        const BookCount old = store.Count();
        BookCounted counted;
        counted.status = old.status;
        counted.count = old.count;
        // The old format has no separate newest number, so the count stands in for it.
        counted.newest = old.count;
        counted.missing = old.missing;
        // This validator stamps paths_.log, the same file the old store reads.
        counted.state = OldState(paths_.log);
        return counted;
      });
}

EntryPage Book::ReadPage(int anchor, int howMany) const {
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return ReadCurrentPage(paths_, options_, anchor, howMany); },
      [&] { return OldPage(store, anchor, howMany); });
}

StoreStatus Book::ReadAll(const EntryVisit& visit) const {
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return VisitCurrent(paths_, options_, visit); },
      [&] {
        return store.ReadAll([&visit](const NumberedRecord& numbered) {
          // An empty record answers true, so the walk goes on without visiting it.
          return IsEmptyRecord(numbered.record) ||
                 visit(EntryOfRecord(numbered.record, numbered.number));
        });
      });
}

EntriesAdded Book::Append(const Entry& entry) const { return AppendAll({entry}); }

EntriesAdded Book::AppendAll(const std::vector<Entry>& entries) const {
  // This runs before Dispatch, so it happens whichever format the book turns out to be.
  RemoveStaleRewrites(paths_);
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return AppendCurrent(paths_, options_, entries); },
      [&] {
        std::vector<EntryRecord> records;
        for (const Entry& entry : entries) records.push_back(RecordOfEntry(entry));
        return AddedOf(store.AppendAll(records), records);
      });
}

NonceFound Book::FindByNonce(std::string_view nonce, std::int64_t notBefore) const {
  return Dispatch(
      paths_,
      [&] {
        NonceFound found = FindCurrentByNonce(paths_, options_, nonce, notBefore);
        // Held entries are searched only when the log search finished without a hit and the nonce
        // is not empty, so an empty nonce never matches a held entry.
        if (found.status != StoreStatus::kDone || found.entry || nonce.empty()) return found;
        // This calls Book::ReadHeld, which dispatches again. Its status replaces the log search's
        // status.
        const HeldList held = ReadHeld();
        found.status = held.status;
        for (const Entry& entry : held.entries) {
          if (entry.formNonce != nonce) continue;
          found.entry = entry;
          found.held = true;
          break;
        }
        return found;
      },
      [] { return NonceFound(); });
}

EntriesDeleted Book::Delete(const std::vector<EntryRef>& entries) const {
  RemoveStaleRewrites(paths_);
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return DeleteCurrent(paths_, options_, entries); },
      [&] { return DeletedOf(store.Delete(entries)); });
}

EntriesDeleted Book::DeleteWhere(const EntryTest& test) const {
  RemoveStaleRewrites(paths_);
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return DeleteCurrentWhere(paths_, options_, test); },
      [&] { return DeletedOf(store.DeleteWhere(RecordTestOf(test))); });
}

ReplySet Book::SetReply(const EntryRef& entry, const std::optional<Reply>& reply) const {
  return Dispatch(
      paths_, [&] { return SetCurrentReply(paths_, options_, entry, reply); },
      [] {
        ReplySet refused;
        // An old book cannot store replies. The caller is told to convert it rather than given a
        // reply that was saved.
        refused.status = StoreStatus::kFailed;
        refused.needsConversion = true;
        return refused;
      });
}

// An old book keeps no signer index: its entries are looked through, as the
// old code always did.
SignerFound Book::HasSigner(std::string_view address, std::string_view email) const {
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return FindSigner(paths_, options_, address, email); },
      [&] {
        SignerFound found;
        const SignerKeys wanted = KeysOfSigner(address, email);
        found.status = store.ReadAll([&](const NumberedRecord& numbered) {
          if (IsEmptyRecord(numbered.record)) return true;
          const Entry entry = EntryOfRecord(numbered.record, numbered.number);
          const SignerKeys keys = KeysOfSigner(entry.address, entry.email);
          // A zero key on the wanted side never matches, so an entry is not counted as the
          // signer's just because both have a zero key.
          found.known = (wanted.address != 0 && keys.address == wanted.address) ||
                        (wanted.email != 0 && keys.email == wanted.email);
          // Returning false stops the walk at the first match, which leaves found.known true.
          // Without a match, known ends as the result for the last record that was looked at.
          return !found.known;
        });
        return found;
      });
}

Compacted Book::Compact() const {
  RemoveStaleRewrites(paths_);
  const BookStore store(paths_.log, deleteBackups_, options_.dailyBackups);
  return Dispatch(
      paths_, [&] { return CompactCurrent(paths_, options_); },
      [&] {
        Compacted compacted;
        // The sizes before and after come from the log file itself, because the old store's
        // compaction reports only a status.
        compacted.bytesBefore = FileSize(paths_.log);
        compacted.status = store.Compact().status;
        compacted.bytesAfter = FileSize(paths_.log);
        return compacted;
      });
}

bool Book::CompactionDue() const {
  // Only a current-format book can be due for compaction. For an old one this is always false.
  return format() == BookFormat::kCurrent && vellumo::CompactionDue(paths_, options_);
}

// There is no dispatch here: the conversion code handles the book whatever format it finds.
Converted Book::ConvertToCurrent() const { return vellumo::ConvertToCurrent(paths_, options_); }

BookCounted Book::CountHeld() const {
  // The held entries of an old book live in a PendingStore wrapped around a BookStore on the same
  // log path.
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_,
      [&] {
        const HeldList held = ReadHeld();
        BookCounted counted;
        counted.status = held.status;
        // A current-format book counts its held entries by loading them all. missing is left at
        // its default.
        counted.count = static_cast<int>(held.entries.size());
        counted.newest = counted.count;
        return counted;
      },
      [&] {
        const BookCount held = old.Count();
        BookCounted counted;
        counted.status = held.status;
        counted.count = held.count;
        counted.newest = held.count;
        counted.missing = held.missing;
        return counted;
      });
}

HeldList Book::ReadHeld() const {
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_, [&] { return vellumo::ReadHeld(paths_, options_); },
      [&] {
        const HeldEntries records = old.Read();
        HeldList held;
        held.status = records.status;
        held.entries = EntriesOfRecords(records.records);
        return held;
      });
}

HeldAdded Book::Hold(const Entry& entry) const {
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_, [&] { return HoldEntry(paths_, options_, entry); },
      [&] {
        const EntryRecord record = RecordOfEntry(entry);
        const Appended appended = old.Hold(record);
        HeldAdded added;
        added.status = appended.status;
        // The held number is whatever the old store's append reports for the held record.
        added.held = appended.number;
        added.identity = EntryIdentity(record);
        return added;
      });
}

HeldDecided Book::Approve(const std::vector<std::string>& identities) const {
  RemoveStaleRewrites(paths_);
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_, [&] { return ApproveHeld(paths_, options_, identities); },
      [&] { return DecidedOf(old.Approve(identities)); });
}

HeldDecided Book::Reject(const std::vector<std::string>& identities) const {
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_, [&] { return RejectHeld(paths_, options_, identities); },
      [&] { return DecidedOf(old.Reject(identities)); });
}

HeldDecided Book::RemoveHeldWhere(const EntryTest& test) const {
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  return Dispatch(
      paths_, [&] { return vellumo::RemoveHeldWhere(paths_, options_, test); },
      [&] { return DecidedOf(old.RemoveWhere(RecordTestOf(test))); });
}

StoreStatus Book::FinishInterruptedApproval() const {
  const PendingStore old(BookStore(paths_.log, deleteBackups_, options_.dailyBackups));
  // Both formats have their own way of completing an approval that a killed run left half done.
  // The format check picks which one runs.
  return Dispatch(
      paths_,
      [&] { return FinishInterruptedHeldMove(paths_, options_); },
      [&] { return old.FinishInterruptedApproval(); });
}

}  // namespace vellumo
