#include "store/book_store.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>

#include "platform/data_file.h"
#include "platform/files.h"
#include "store/daily_backup.h"
#include "store/maintenance.h"
#include "support/crypto.h"
#include "support/random.h"
#include "text/format.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::size_t kIdentityBytes = 8;  // 16 hex digits
constexpr std::size_t kDigestBytes = 16;   // the shortest digest the library makes
constexpr std::string_view kTornExtension = ".torn";
// Old records are checked this many at a time while a file is judged.
constexpr long long kOldRecordsPerRead = 64;
// Records read at one time by a pass over the whole book.
constexpr int kRecordsPerRead = 64;

int WholeRecords(long long length) {
  return ClampInt(length / static_cast<long long>(kRecordSize), 0, INT_MAX);
}

bool ReadRecordAt(const LockedDataFile& data, int number, EntryRecord& record) {
  const long long offset = (number - 1LL) * static_cast<long long>(kRecordSize);
  return data.ReadAt(offset, RecordBytes(record), kRecordSize);
}

// The number of the entry the reference names, in a file of count records:
// at its own number when it still stands there, else below it (a deletion
// only ever moves later entries down); 0 when it is not in the file.
int FindEntry(const LockedDataFile& data, const EntryRef& entry, int count) {
  if (entry.identity.empty()) return 0;
  EntryRecord record;
  for (int n = std::min(entry.number, count); n >= 1; --n) {
    if (ReadRecordAt(data, n, record) && EntryIdentity(record) == entry.identity) return n;
  }
  return 0;
}

// Marks the entries named for leaving out; those not found are gone.
void MarkEntries(const LockedDataFile& data, const std::vector<EntryRef>& entries,
                 RewritePlan& plan, Deletion& deletion) {
  for (const EntryRef& entry : entries) {
    const int number = FindEntry(data, entry, plan.records);
    if (number == 0 || plan.leaveOut[static_cast<std::size_t>(number)]) {
      deletion.gone.push_back(entry);
    } else {
      plan.leaveOut[static_cast<std::size_t>(number)] = true;
      deletion.deleted.push_back(number);
    }
  }
  std::sort(deletion.deleted.begin(), deletion.deleted.end());
}

// Marks every entry the test picks for leaving out; false when the file
// cannot be read.
bool MarkWhere(const LockedDataFile& data, const BookStore::RecordTest& test, RewritePlan& plan,
               Deletion& deletion) {
  std::string block;
  EntryRecord record;
  for (int first = 1; first <= plan.records; first += kRecordsPerRead) {
    const int howMany = std::min(kRecordsPerRead, plan.records - first + 1);
    block.assign(static_cast<std::size_t>(howMany) * kRecordSize, '\0');
    if (!data.ReadAt((first - 1LL) * static_cast<long long>(kRecordSize), block.data(),
                     block.size())) {
      return false;
    }
    for (int i = 0; i < howMany; ++i) {
      const char* bytes = block.data() + static_cast<std::size_t>(i) * kRecordSize;
      std::copy(bytes, bytes + kRecordSize, RecordBytes(record));
      if (IsEmptyRecord(record) || !test(record)) continue;
      plan.leaveOut[static_cast<std::size_t>(first + i)] = true;
      deletion.deleted.push_back(first + i);
    }
  }
  return true;
}

bool IsDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsDigitAscii);
}

// A date field as the program writes it: "dd/mm/yyyy".
bool LooksLikeDate(std::string_view date) {
  return date.size() == kDateWidth && date[2] == '/' && date[5] == '/' &&
         IsDigits(date.substr(0, 2)) && IsDigits(date.substr(3, 2)) && IsDigits(date.substr(6));
}

// Whether the file is a whole number of old-format records whose every date
// field reads as a date (or that starts blank, a deleted old record).
bool IsOldFormat(const LockedDataFile& data, long long length) {
  const long long size = static_cast<long long>(kOldRecordSize);
  if (length <= 0 || length % size != 0) return false;
  std::string block;
  for (long long first = 0; first < length / size; first += kOldRecordsPerRead) {
    const long long howMany = std::min(kOldRecordsPerRead, length / size - first);
    block.assign(static_cast<std::size_t>(howMany * size), '\0');
    if (!data.ReadAt(first * size, block.data(), block.size())) return false;
    for (long long i = 0; i < howMany; ++i) {
      const std::string_view record(block.data() + i * size, static_cast<std::size_t>(size));
      if (record[0] != '\0' && !LooksLikeDate(record.substr(0, kDateWidth))) return false;
    }
  }
  return true;
}

// Moves the bytes past the last whole record to the ".torn" file and cuts
// them off the data file.
Settled SetTornTailAside(const LockedDataFile& data, const std::string& dataPath,
                         long long length) {
  Settled settled;
  const long long whole = length - length % static_cast<long long>(kRecordSize);
  std::string tail(static_cast<std::size_t>(length - whole), '\0');
  if (!data.ReadAt(whole, tail.data(), tail.size()) ||
      AppendToFile(TornFilePath(dataPath), tail) != 1 || !data.Truncate(whole)) {
    settled.status = StoreStatus::kFailed;
    settled.message = Format("Error: Couldn't set aside the torn end of data file %s", dataPath);
    return settled;
  }
  settled.outcome = OddSize::kTornSetAside;
  settled.count = WholeRecords(whole);
  settled.setAsideBytes = length - whole;
  return settled;
}

// Whether a conversion has put an entry log of the current format under the
// name since the caller chose this code for the book: an old file starts
// with a date's digit or a NUL, never with the "V" of the log's header. The
// caller is told the book is busy, looks at the format again and goes on
// with the current format's code.
bool HoldsEntryLog(const LockedDataFile& data) {
  char first = 0;
  return data.Size() > 0 && data.ReadAt(0, &first, 1) && first == 'V';
}

}  // namespace

std::string EntryIdentity(const EntryRecord& record) {
  if (IsEmptyRecord(record)) return std::string();
  return HexEncode(Digest(RecordBytes(record), kDigestBytes).substr(0, kIdentityBytes));
}

std::string TornFilePath(const std::string& dataPath) {
  return DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) +
         std::string(kTornExtension);
}

BookCount BookStore::Count() const {
  BookCount result;
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kRead);
  result.status = StatusOf(data.state());
  result.missing = data.state() == LockedDataFile::State::kMissing;
  if (!data.locked()) return result;
  if (HoldsEntryLog(data)) {
    result.status = StoreStatus::kBusy;
    return result;
  }
  const long long length = data.Size();
  result.count = WholeRecords(length);
  result.oddSize = length % static_cast<long long>(kRecordSize) != 0;
  return result;
}

BookPage BookStore::ReadNewest(int position, int howMany) const {
  BookPage page;
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kRead);
  page.status = StatusOf(data.state());
  if (!data.locked()) return page;
  if (HoldsEntryLog(data)) {
    page.status = StoreStatus::kBusy;
    return page;
  }
  page.count = WholeRecords(data.Size());
  const int last = std::max(position, 0);
  const int first = std::max(1, last - std::max(howMany, 0) + 1);
  if (last < first) return page;
  // One read for the whole page: the records of a page lie side by side.
  // (ReadAt fills what lies past the end of the file, so the block needs no
  // clearing first.)
  const std::size_t size = static_cast<std::size_t>(last - first + 1) * kRecordSize;
  const std::unique_ptr<char[]> block(new char[size]);
  if (!data.ReadAt((first - 1LL) * static_cast<long long>(kRecordSize), block.get(), size)) {
    page.status = StoreStatus::kUnreadable;
    return page;
  }
  page.records.resize(static_cast<std::size_t>(last - first + 1));
  for (int n = last; n >= first; --n) {
    NumberedRecord& numbered = page.records[static_cast<std::size_t>(last - n)];
    numbered.number = n;
    const std::size_t at = static_cast<std::size_t>(n - first) * kRecordSize;
    std::copy(block.get() + at, block.get() + at + kRecordSize, RecordBytes(numbered.record));
  }
  return page;
}

Appended BookStore::Append(const EntryRecord& record) const {
  return AppendBytes(RecordBytes(record));
}

Appended BookStore::AppendAll(const std::vector<EntryRecord>& records) const {
  std::string bytes;
  bytes.reserve(records.size() * kRecordSize);
  for (const EntryRecord& record : records) bytes.append(RecordBytes(record));
  return AppendBytes(bytes);
}

StoreStatus BookStore::ReadAll(const std::function<bool(const NumberedRecord&)>& visit) const {
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kRead);
  if (!data.locked()) return StatusOf(data.state());
  if (HoldsEntryLog(data)) return StoreStatus::kBusy;
  const int count = WholeRecords(data.Size());
  std::string block;
  for (int first = 1; first <= count; first += kRecordsPerRead) {
    const int howMany = std::min(kRecordsPerRead, count - first + 1);
    block.assign(static_cast<std::size_t>(howMany) * kRecordSize, '\0');
    if (!data.ReadAt((first - 1LL) * static_cast<long long>(kRecordSize), block.data(),
                     block.size())) {
      return StoreStatus::kUnreadable;
    }
    for (int i = 0; i < howMany; ++i) {
      NumberedRecord numbered;
      numbered.number = first + i;
      const std::size_t at = static_cast<std::size_t>(i) * kRecordSize;
      std::copy(block.data() + at, block.data() + at + kRecordSize,
                RecordBytes(numbered.record));
      if (!visit(numbered)) return StoreStatus::kDone;
    }
  }
  return StoreStatus::kDone;
}

// Before the first change of a day, the file as it stood is kept under the
// day's name. The copy is made while no append can run (the exclusive lock),
// so that it holds whole records only; an append that finds today's copy
// made, as all but the first of the day do, takes no such lock.
void BookStore::KeepTodaysCopy(bool exclusiveHeld) const {
  if (dailyBackups_ <= 0) return;
  const TimeValue today = CurrentTime();
  if (!FileExists(dataPath_) || FileExists(DailyBackupPath(dataPath_, today))) return;
  if (exclusiveHeld) {
    KeepDailyBackup(dataPath_, today, dailyBackups_);
    return;
  }
  const LockedDataFile whole(dataPath_, LockedDataFile::Mode::kRewrite);
  if (whole.locked()) KeepDailyBackup(dataPath_, today, dailyBackups_);
}

Appended BookStore::AppendBytes(std::string_view bytes) const {
  KeepTodaysCopy(false);
  Appended appended;
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kAppend);
  appended.status = StatusOf(data.state());
  if (!data.locked()) return appended;
  if (HoldsEntryLog(data)) {
    appended.status = StoreStatus::kBusy;
    return appended;
  }
  long long end = 0;
  const WriteFailure failure = data.Append(bytes, end);
  if (failure != WriteFailure::kNone) {
    appended.status = StatusOf(failure);
    return appended;
  }
  appended.number = WholeRecords(end);
  return appended;
}

Deletion BookStore::Delete(const std::vector<EntryRef>& entries) const {
  Selection selection;
  selection.entries = &entries;
  return Rewrite(selection);
}

Deletion BookStore::DeleteWhere(const RecordTest& test) const {
  Selection selection;
  selection.test = &test;
  return Rewrite(selection);
}

Deletion BookStore::Compact() const { return Rewrite(Selection()); }

// A deletion of the entries selected, or with none given, a compaction alone.
Deletion BookStore::Rewrite(const Selection& selection) const {
  Deletion deletion;
  ExclusiveFileLock working(WorkingLockPath(dataPath_));
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kRewrite);
  if (data.state() == LockedDataFile::State::kMissing) {
    deletion.status = StoreStatus::kFailed;
    deletion.exitStatus = 0;
    deletion.message = Format("Can't find database %s<br>\n\n", dataPath_);
    return deletion;
  }
  if (!working.held() || !data.locked() || HoldsEntryLog(data)) {
    deletion.status = working.held() && !data.locked() ? StatusOf(data.state()) : StoreStatus::kBusy;
    return deletion;
  }
  const int count = WholeRecords(data.Size());
  deletion.count = count;
  RewritePlan plan;
  plan.records = count;
  plan.leaveOut.assign(static_cast<std::size_t>(count) + 1, false);
  plan.backupPath = BackupFilePath(dataPath_);
  plan.deleteBackup = deleteBackups_;
  if (selection.entries != nullptr) MarkEntries(data, *selection.entries, plan, deletion);
  if (selection.test != nullptr && !MarkWhere(data, *selection.test, plan, deletion)) {
    deletion.status = StoreStatus::kUnreadable;
    return deletion;
  }
  const bool compaction = selection.entries == nullptr && selection.test == nullptr;
  if (!compaction && deletion.deleted.empty()) return deletion;
  KeepTodaysCopy(true);
  if (StoreOutcome failed = RewriteDataFile(data, dataPath_, plan, deletion.count)) {
    deletion.status = failed->noSpace ? StoreStatus::kNoSpace : StoreStatus::kFailed;
    deletion.exitStatus = failed->status;
    deletion.message = failed->message;
    deletion.deleted.clear();
    deletion.count = count;
  }
  return deletion;
}

Settled BookStore::SettleOddSize(bool autoConvert, bool workingLockHeld) const {
  Settled settled;
  std::optional<ExclusiveFileLock> working;
  if (!workingLockHeld) working.emplace(WorkingLockPath(dataPath_));
  const bool turn = workingLockHeld || working->held();
  LockedDataFile data(dataPath_, LockedDataFile::Mode::kRewrite);
  if (!turn || !data.locked()) {
    settled.status = turn ? StatusOf(data.state()) : StoreStatus::kBusy;
    if (data.state() == LockedDataFile::State::kMissing) settled.status = StoreStatus::kDone;
    return settled;
  }
  if (HoldsEntryLog(data)) {
    settled.status = StoreStatus::kBusy;
    return settled;
  }
  const long long length = data.Size();
  settled.count = WholeRecords(length);
  if (length % static_cast<long long>(kRecordSize) == 0) return settled;
  KeepTodaysCopy(true);
  if (!IsOldFormat(data, length)) return SetTornTailAside(data, dataPath_, length);
  if (!autoConvert) {
    settled.outcome = OddSize::kOldFormat;
    return settled;
  }
  RewritePlan plan;
  plan.kind = RewriteKind::kConversion;
  plan.records = ClampInt(length / static_cast<long long>(kOldRecordSize), 0, INT_MAX);
  plan.backupPath = ConversionBackupPath(dataPath_, CurrentTime());
  plan.deleteBackup = deleteBackups_;
  if (StoreOutcome failed = RewriteDataFile(data, dataPath_, plan, settled.count)) {
    settled.status = failed->noSpace ? StoreStatus::kNoSpace : StoreStatus::kFailed;
    settled.exitStatus = failed->status;
    settled.message = failed->message;
    return settled;
  }
  settled.outcome = OddSize::kConverted;
  return settled;
}

}  // namespace vellumo
