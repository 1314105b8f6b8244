#pragma once
// The entries a book holds back for the administrator's approval: its
// pending file, "<title>.pending" beside the data file, in the data file's
// own record format. It is as private as the data file, and nothing a
// visitor sees ever reads it: the book's count, its pages and its feed read
// the data file alone.
//
// A held entry leaves the pending file in one of three ways: approved (it
// moves into the book with its date and time as written), rejected, or
// dropped (it waited too long, or its signer was erased). Every such change
// of the file runs under the working lock that the book's own rewrites take
// turns on (WorkingLockPath), so that two administrators deciding at the
// same moment take turns, and the pending file is rewritten under its own
// exclusive lock and put in place by one rename (ReplaceFile). A visitor's
// entry is held by an append under the file's shared lock, as posts are
// appended to a book, and never waits for a decision longer than the
// rename.
//
// Approval writes two files, and a run can be killed between them. Its
// order makes the entry stand in exactly one place whatever moment the kill
// comes at:
//   1. the entries to approve are written whole to the journal file
//      "<title>.pending.moving" (a new file put in place by a rename, so it
//      holds all of them or does not exist);
//   2. they are appended to the data file in one write: this is the moment
//      the approval happens;
//   3. the pending file is rewritten without them;
//   4. the journal goes.
// While the journal exists, the entries it names count as moved, wherever
// their bytes still lie, and the next request that decides, counts or lists
// held entries first finishes the move, under the working lock: it appends
// to the book those of them that the book does not hold yet (found by their
// identity, so an entry is never appended twice), takes them out of the
// pending file and removes the journal. A kill before step 1 leaves the
// entries held and nothing to finish. The journal rather than a search of
// the book tells a half-finished approval from a clean one, so that an
// ordinary decision never reads the whole book.
#include <string>
#include <vector>

#include "store/book_store.h"

namespace vellumo {

// A book holds at most this many entries back: a flood of posts that the
// rules hold is refused beyond it, rather than filling the disk unseen.
constexpr int kMaxHeldEntries = 500;

// The pending file of a data file, and the journal of an approval.
std::string PendingFilePath(const std::string& dataPath);
std::string MovingFilePath(const std::string& dataPath);

struct HeldEntries {
  StoreStatus status = StoreStatus::kDone;
  std::vector<EntryRecord> records;  // in the order they were held, oldest first
};

// What a decision did.
struct Decided {
  StoreStatus status = StoreStatus::kDone;
  std::vector<EntryRecord> records;  // the held entries it took, in the order they were held
  std::vector<std::string> gone;     // identities asked for that were held no longer
  int lastNumber = 0;                // an approval: the last entry's number in the book
};

class PendingStore {
 public:
  explicit PendingStore(BookStore book);

  const std::string& path() const { return path_; }

  // How many entries are held (a missing file holds none).
  BookCount Count() const;

  // Every held entry, under the file's shared lock.
  HeldEntries Read() const;

  // Holds one entry back: appended in one write, on the disk when this
  // returns; the file is made when missing. The number is the entry's place
  // among the held ones.
  Appended Hold(const EntryRecord& record) const;

  // Moves the held entries of these identities into the book as one unit
  // (see above). An identity asked for twice, or no longer held, is gone.
  Decided Approve(const std::vector<std::string>& identities) const;

  // Takes the held entries of these identities out of the pending file.
  Decided Reject(const std::vector<std::string>& identities) const;

  // Takes out every held entry that the test picks.
  Decided RemoveWhere(const BookStore::RecordTest& test) const;

  // Finishes an approval that a killed run left half done; nothing to do
  // without a journal. kDone when nothing is left to finish.
  StoreStatus FinishInterruptedApproval() const;

 private:
  // Picks, in the order they were held, the entries to take out; called
  // once per held entry.
  using Pick = std::function<bool(const EntryRecord&)>;
  StoreStatus Finish() const;
  StoreStatus RewriteWithout(const Pick& pick, std::vector<EntryRecord>* taken) const;
  Decided Take(const std::vector<std::string>& identities) const;

  BookStore book_;
  std::string path_;
  std::string movingPath_;
};

}  // namespace vellumo
