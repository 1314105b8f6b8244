#include "store/pending_store.h"

#include <algorithm>
#include <set>
#include <utility>

#include "platform/data_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/maintenance.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kPendingExtension = ".pending";
constexpr std::string_view kMovingExtension = ".moving";

// The whole, non-blank records of a file's bytes, in order.
std::vector<EntryRecord> RecordsIn(std::string_view bytes) {
  std::vector<EntryRecord> records;
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    EntryRecord record;
    std::copy(bytes.begin() + static_cast<std::ptrdiff_t>(at),
              bytes.begin() + static_cast<std::ptrdiff_t>(at + kRecordSize), RecordBytes(record));
    if (!IsEmptyRecord(record)) records.push_back(record);
  }
  return records;
}

std::string BytesOf(const std::vector<EntryRecord>& records) {
  std::string bytes;
  bytes.reserve(records.size() * kRecordSize);
  for (const EntryRecord& record : records) bytes.append(RecordBytes(record));
  return bytes;
}

// A pick that takes, for each identity of the list, the first entry that
// has it, once.
class FirstOfEach {
 public:
  explicit FirstOfEach(const std::vector<std::string>& identities)
      : wanted_(identities.begin(), identities.end()) {}
  bool operator()(const EntryRecord& record) { return Take(EntryIdentity(record)); }
  bool Take(const std::string& identity) {
    const auto at = wanted_.find(identity);
    if (at == wanted_.end()) return false;
    wanted_.erase(at);
    return true;
  }

 private:
  std::multiset<std::string> wanted_;
};

}  // namespace

// The pending file is named like the torn and backup files, after the data
// file's title; a data file that is itself named so keeps its pending
// entries under its whole name + ".pending".
std::string PendingFilePath(const std::string& dataPath) {
  std::string pending = DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) +
                        std::string(kPendingExtension);
  return pending == dataPath ? dataPath + std::string(kPendingExtension) : pending;
}

std::string MovingFilePath(const std::string& dataPath) {
  return PendingFilePath(dataPath) + std::string(kMovingExtension);
}

PendingStore::PendingStore(BookStore book)
    : book_(std::move(book)),
      path_(PendingFilePath(book_.dataPath())),
      movingPath_(MovingFilePath(book_.dataPath())) {}

BookCount PendingStore::Count() const { return BookStore(path_, false).Count(); }

HeldEntries PendingStore::Read() const {
  HeldEntries held;
  held.status = BookStore(path_, false).ReadAll([&held](const NumberedRecord& numbered) {
    if (!IsEmptyRecord(numbered.record)) held.records.push_back(numbered.record);
    return true;
  });
  return held;
}

Appended PendingStore::Hold(const EntryRecord& record) const {
  return BookStore(path_, false).Append(record);
}

// The file is read whole: a book holds back a few hundred entries at most.
StoreStatus PendingStore::RewriteWithout(const Pick& pick, std::vector<EntryRecord>* taken) const {
  const LockedDataFile file(path_, LockedDataFile::Mode::kRewrite);
  if (!file.locked()) return StatusOf(file.state());
  std::string bytes(static_cast<std::size_t>(std::max(file.Size(), 0LL)), '\0');
  if (!file.ReadAt(0, bytes.data(), bytes.size())) return StoreStatus::kUnreadable;
  std::vector<EntryRecord> kept;
  bool changed = false;
  for (const EntryRecord& record : RecordsIn(bytes)) {
    if (!pick(record)) {
      kept.push_back(record);
      continue;
    }
    changed = true;
    if (taken != nullptr) taken->push_back(record);
  }
  if (!changed) return StoreStatus::kDone;
  return StatusOf(ReplaceFile(path_, BytesOf(kept)));
}

// Runs with the working lock held.
StoreStatus PendingStore::Finish() const {
  FileContent journal;
  const int read = ReadFileContent(movingPath_, journal);
  if (read == 0) return StoreStatus::kDone;
  if (read < 0) return StoreStatus::kUnreadable;
  const std::vector<EntryRecord> moving = RecordsIn(journal.bytes);
  // A run killed in the middle of its append may have left part of the
  // entries' bytes at the book's end: they go aside first, so that the
  // entries appended below stand at whole records.
  const Settled settled = book_.SettleOddSize(false, true);
  if (settled.status != StoreStatus::kDone) return settled.status;
  std::set<std::string> identities;
  for (const EntryRecord& record : moving) identities.insert(EntryIdentity(record));
  // Which of them the book holds already: the append of step 2 happened.
  std::set<std::string> inBook;
  const StoreStatus scanned = book_.ReadAll([&](const NumberedRecord& numbered) {
    const std::string identity = EntryIdentity(numbered.record);
    if (identities.count(identity) > 0) inBook.insert(identity);
    return inBook.size() < identities.size();
  });
  if (scanned != StoreStatus::kDone) return scanned;
  const HeldEntries held = Read();
  if (held.status != StoreStatus::kDone) return held.status;
  std::set<std::string> stillHeld;
  for (const EntryRecord& record : held.records) stillHeld.insert(EntryIdentity(record));
  std::vector<EntryRecord> missing;
  for (const EntryRecord& record : moving) {
    const std::string identity = EntryIdentity(record);
    if (inBook.count(identity) == 0 && stillHeld.erase(identity) > 0) missing.push_back(record);
  }
  if (!missing.empty()) {
    const Appended appended = book_.AppendAll(missing);
    if (appended.status != StoreStatus::kDone) return appended.status;
  }
  std::vector<std::string> moved(identities.begin(), identities.end());
  FirstOfEach pick(moved);
  if (StoreStatus rewritten = RewriteWithout(std::ref(pick), nullptr);
      rewritten != StoreStatus::kDone) {
    return rewritten;
  }
  DeleteFile(movingPath_);
  return FileExists(movingPath_) ? StoreStatus::kFailed : StoreStatus::kDone;
}

StoreStatus PendingStore::FinishInterruptedApproval() const {
  if (!FileExists(movingPath_)) return StoreStatus::kDone;
  const ExclusiveFileLock working(WorkingLockPath(book_.dataPath()));
  if (!working.held()) return StoreStatus::kBusy;
  return Finish();
}

Decided PendingStore::Approve(const std::vector<std::string>& identities) const {
  Decided decided;
  const ExclusiveFileLock working(WorkingLockPath(book_.dataPath()));
  if (!working.held()) {
    decided.status = StoreStatus::kBusy;
    return decided;
  }
  if ((decided.status = Finish()) != StoreStatus::kDone) return decided;
  const HeldEntries held = Read();
  if ((decided.status = held.status) != StoreStatus::kDone) return decided;
  FirstOfEach choose(identities);
  for (const EntryRecord& record : held.records) {
    if (choose(record)) decided.records.push_back(record);
  }
  std::vector<std::string> chosen;
  for (const EntryRecord& record : decided.records) chosen.push_back(EntryIdentity(record));
  FirstOfEach notChosen(chosen);
  for (const std::string& identity : identities) {
    if (!notChosen.Take(identity)) decided.gone.push_back(identity);
  }
  if (decided.records.empty()) return decided;
  // Step 1: the journal, whole or not at all.
  if ((decided.status = StatusOf(ReplaceFile(movingPath_, BytesOf(decided.records)))) !=
      StoreStatus::kDone) {
    decided.records.clear();
    return decided;
  }
  // Step 2: the approval. An append that did not reach the file (the book
  // busy, the disk full: a write that lands in part is cut off again)
  // leaves nothing to finish; after any other failure the bytes may be
  // there, and the journal stays for the next request to finish the move.
  const Appended appended = book_.AppendAll(decided.records);
  if (appended.status != StoreStatus::kDone) {
    if (appended.status != StoreStatus::kFailed) DeleteFile(movingPath_);
    decided.status = appended.status;
    decided.records.clear();
    return decided;
  }
  decided.lastNumber = appended.number;
  // Steps 3 and 4. The entries are in the book from here on: a pending file
  // that cannot be rewritten now leaves the journal, and the move is
  // finished by the next request.
  FirstOfEach pick(chosen);
  if (RewriteWithout(std::ref(pick), nullptr) == StoreStatus::kDone) DeleteFile(movingPath_);
  return decided;
}

Decided PendingStore::Take(const std::vector<std::string>& identities) const {
  FirstOfEach pick(identities);
  Decided decided = RemoveWhere(std::ref(pick));
  std::vector<std::string> taken;
  for (const EntryRecord& record : decided.records) taken.push_back(EntryIdentity(record));
  FirstOfEach found(taken);
  for (const std::string& identity : identities) {
    if (!found.Take(identity)) decided.gone.push_back(identity);
  }
  return decided;
}

Decided PendingStore::Reject(const std::vector<std::string>& identities) const {
  return Take(identities);
}

Decided PendingStore::RemoveWhere(const BookStore::RecordTest& test) const {
  Decided decided;
  const ExclusiveFileLock working(WorkingLockPath(book_.dataPath()));
  if (!working.held()) {
    decided.status = StoreStatus::kBusy;
    return decided;
  }
  if ((decided.status = Finish()) != StoreStatus::kDone) return decided;
  decided.status = RewriteWithout(test, &decided.records);
  if (decided.status != StoreStatus::kDone) decided.records.clear();
  return decided;
}

}  // namespace vellumo
