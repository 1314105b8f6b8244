#pragma once
// One owner per book: everything the program does with a book's data file
// goes through a BookStore, which opens the file, takes the lock that the
// operation needs, does it and lets go. Requests get what they need as
// operations and values: the count (from the file's size), the records of a
// page, an entry appended, entries deleted as a whole, a file of odd size
// settled. Nothing here writes the settings file or prints anything; a
// failure comes back as a status and, where the page needs one, its text.
//
// Locks (platform/data_file.h): shared to count, read and append, exclusive
// to rewrite. Deletions, conversions and the setting aside of a torn tail
// also take turns on the working file "Vellumo.$$$" that every book in the
// folder shares. No wait is longer than kLockWaitMilliseconds: a book that
// stays busy longer answers kBusy.
#include <functional>
#include <string>
#include <vector>

#include "store/records.h"
#include "store/store_status.h"

namespace vellumo {

// A record with its number in the book (1 is the oldest).
struct NumberedRecord {
  int number = 0;
  EntryRecord record;
};

// What names one entry whatever its number: a digest of its 4235 bytes, as
// 16 hex digits. Two entries with the same bytes are one entry to the
// administrator too. Empty for an empty record.
std::string EntryIdentity(const EntryRecord& record);

// An entry as a page showed it: where it stood, and which one it was.
struct EntryRef {
  int number = 0;
  std::string identity;
};

struct BookCount {
  StoreStatus status = StoreStatus::kDone;
  int count = 0;         // whole records in the file; 0 without a file
  bool missing = false;  // no data file under the name
  bool oddSize = false;  // the length is not a whole number of records
};

struct BookPage {
  StoreStatus status = StoreStatus::kDone;
  int count = 0;  // the count when the page was read
  // Records position, position - 1, ... (at most howMany, none below 1).
  // Numbers past the end of the file come as empty records.
  std::vector<NumberedRecord> records;
};

struct Appended {
  StoreStatus status = StoreStatus::kDone;
  int number = 0;  // the new entry's number: the newest when it landed
};

struct Deletion {
  StoreStatus status = StoreStatus::kDone;
  int exitStatus = 1;               // with a failure: the status to end the run with
  std::string message;              // with a failure: the error page's text
  int count = 0;                    // records left
  std::vector<int> deleted;         // numbers the deleted entries had, ascending
  std::vector<EntryRef> gone;       // entries no longer in the book: nothing done for them
};

enum class OddSize {
  kWhole,          // the file is (again) a whole number of records
  kTornSetAside,   // a torn last record was moved to the ".torn" file
  kConverted,      // an old-format file was converted
  kOldFormat,      // an old-format file, left as it is (conversion is off)
};

struct Settled {
  StoreStatus status = StoreStatus::kDone;
  OddSize outcome = OddSize::kWhole;
  int count = 0;
  long long setAsideBytes = 0;  // with kTornSetAside
  int exitStatus = 1;           // with a failure
  std::string message;          // with a failure
};

class BookStore {
 public:
  // dailyBackups: how many dated copies of the data file to keep, one made
  // before the first change of each day (0: none).
  BookStore(std::string dataPath, bool deleteBackups, int dailyBackups = 0)
      : dataPath_(std::move(dataPath)), deleteBackups_(deleteBackups),
        dailyBackups_(dailyBackups) {}

  const std::string& dataPath() const { return dataPath_; }

  // The number of whole records, from the file's length.
  BookCount Count() const;

  // The records of a page: position and the howMany - 1 before it.
  BookPage ReadNewest(int position, int howMany) const;

  // Appends one record and puts it on the disk; the data file is made when
  // missing.
  Appended Append(const EntryRecord& record) const;

  // Appends the records in one write, so that all of them land or none
  // does (an import); the number is the last one's.
  Appended AppendAll(const std::vector<EntryRecord>& records) const;

  // Hands every record to visit, oldest first, under one shared lock, so
  // that no rewrite changes the book halfway through (an export). visit
  // returns false to stop. A missing data file has no records.
  StoreStatus ReadAll(const std::function<bool(const NumberedRecord&)>& visit) const;

  // Deletes the entries as one unit under the exclusive lock: each is found
  // at its number or, when others were deleted meanwhile, below it by its
  // identity; the file is then rewritten without them and without blank
  // records, and the new file takes the data name in one rename. Either all
  // the entries found are gone and the file compacted, or nothing changed
  // and the message says why. Entries not found are reported as gone.
  Deletion Delete(const std::vector<EntryRef>& entries) const;

  // Deletes every entry the test picks, as one unit as Delete does; a book
  // without such entries is left as it is.
  using RecordTest = std::function<bool(const EntryRecord&)>;
  Deletion DeleteWhere(const RecordTest& test) const;

  // Rewrites the file without its blank records (the traces of entries
  // deleted by earlier versions, which blanked them in place), under the
  // same locks as a deletion.
  Deletion Compact() const;

  // A length that is not a whole number of records, looked at again under
  // the exclusive lock (an append in progress is waited for): a file whose
  // every old-format record holds a date is of the old format, converted
  // when autoConvert is on; any other is a current file with a torn last
  // record, whose bytes go to a file of their own ("<title>.torn", added to
  // at its end) so that the whole records stay the book.
  // workingLockHeld: the caller holds the turns of the book's rewrites
  // already (a moderation decision finishing a killed approval).
  Settled SettleOddSize(bool autoConvert, bool workingLockHeld = false) const;

 private:
  // What a rewrite leaves out: the entries named, or those the test picks,
  // or (neither given) only blank records.
  struct Selection {
    const std::vector<EntryRef>* entries = nullptr;
    const RecordTest* test = nullptr;
  };
  Deletion Rewrite(const Selection& selection) const;
  Appended AppendBytes(std::string_view bytes) const;
  void KeepTodaysCopy(bool exclusiveHeld) const;

  std::string dataPath_;
  bool deleteBackups_ = false;
  int dailyBackups_ = 0;
};

// Where the torn bytes of a data file are set aside.
std::string TornFilePath(const std::string& dataPath);

}  // namespace vellumo
