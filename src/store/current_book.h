#pragma once
// What can be done with a book of the current format: its entry log and
// index (store/book_log.h), with the daily backups and the signer index kept
// along. Every operation opens the files, takes the lock it needs, does its
// work and lets go; the results are values, never page text.
//
// Costs: a count, a page, a deletion, a reply, the day's backup, a signer
// lookup and finding the entry a form made all read a bounded number of
// bytes, whatever the size of the book. Only a walk over every entry (an
// export, a deletion by a test) reads the whole book, and that under the
// shared lock one block at a time.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/data_file.h"
#include "store/book_paths.h"
#include "store/book_store.h"
#include "store/entry.h"
#include "store/store_status.h"
#include "support/time_format.h"

namespace vellumo {

struct BookOptions {
  int dailyBackups = 0;  // days of backups kept; 0: none are made
  TimeValue today = 0;   // the local date that names a day's backup; 0: the clock's
  int lockWaitMilliseconds = kLockWaitMilliseconds;
};

enum class BackupOutcome {
  kNone,    // nothing to do: backups off, or the day's made already
  kMade,    // this change made the day's backup
  kFailed,  // the day's backup could not be made (log "Backup-Failed" and
            // say so on the administration page); the change went ahead
};

// What a change reports besides its own result.
struct ChangeNotes {
  // A partial frame found at the end and set aside before the change (log
  // "Torn-Record-Set-Aside").
  long long setAsideBytes = 0;
  BackupOutcome backup = BackupOutcome::kNone;
};

struct BookCounted {
  StoreStatus status = StoreStatus::kDone;
  int count = 0;   // live entries
  int newest = 0;  // the highest entry number given so far
  bool missing = false;
  // The book's state for validators (ETag): it changes with every append,
  // deletion and reply, and never comes back.
  std::string state;
};

struct EntryPage {
  StoreStatus status = StoreStatus::kDone;
  int count = 0;
  int newest = 0;
  std::vector<Entry> entries;  // newest first
  int older = 0;  // the anchor of the page after this one (older entries); 0: none
  int newer = 0;  // the anchor of the page before it (newer entries); 0: none
  std::string state;
};

struct EntriesAdded {
  StoreStatus status = StoreStatus::kDone;
  std::vector<int> numbers;  // of the entries, in the order given
  std::vector<std::string> identities;
  ChangeNotes notes;
};

struct EntriesDeleted {
  StoreStatus status = StoreStatus::kDone;
  std::vector<int> deleted;    // ascending
  std::vector<EntryRef> gone;  // not in the book (deleted already, never there): nothing done
  int count = 0;               // live entries afterwards
  ChangeNotes notes;
};

struct ReplySet {
  StoreStatus status = StoreStatus::kDone;
  bool gone = false;             // no such entry: nothing done
  bool needsConversion = false;  // a book of the old format keeps no replies
  ChangeNotes notes;
};

struct NonceFound {
  StoreStatus status = StoreStatus::kDone;
  std::optional<Entry> entry;
  bool held = false;  // the entry waits for approval
};

struct SignerFound {
  StoreStatus status = StoreStatus::kDone;
  bool known = false;
};

using EntryVisit = std::function<bool(const Entry&)>;
using EntryTest = std::function<bool(const Entry&)>;

BookCounted CountCurrent(const BookPaths& paths, const BookOptions& options);

// Up to howMany live entries from the anchor down (the newest when the
// anchor is 0 or past the newest), holes and deleted entries passed over.
EntryPage ReadCurrentPage(const BookPaths& paths, const BookOptions& options, int anchor,
                          int howMany);

// Every live entry, oldest first, as the book stood when the walk began.
StoreStatus VisitCurrent(const BookPaths& paths, const BookOptions& options,
                         const EntryVisit& visit);

// Appends the entries in one write: all of them land or none. Each gets the
// next number; an entry without an identity gets a new one. An entry whose
// text is not UTF-8 refuses the whole append (kFailed).
EntriesAdded AppendCurrent(const BookPaths& paths, const BookOptions& options,
                           std::vector<Entry> entries);

// A deletion mark for each entry that still stands at its number with its
// identity, all in one write.
EntriesDeleted DeleteCurrent(const BookPaths& paths, const BookOptions& options,
                             const std::vector<EntryRef>& entries);

// The entries the test picks are found by a walk under the shared lock, then
// deleted as DeleteCurrent does: the exclusive lock is held only for the
// marks.
EntriesDeleted DeleteCurrentWhere(const BookPaths& paths, const BookOptions& options,
                                  const EntryTest& test);

// Sets the entry's reply, or removes it (nothing).
ReplySet SetCurrentReply(const BookPaths& paths, const BookOptions& options, const EntryRef& entry,
                         const std::optional<Reply>& reply);

// The live entry that the form of this nonce made, looked for among the
// entries from the newest down to where they are older than notBefore
// (seconds since 1970 UTC): a form's nonce is only good for so long. A few
// older entries among newer ones (approved or imported since) do not end
// the search; a long run of them does.
NonceFound FindCurrentByNonce(const BookPaths& paths, const BookOptions& options,
                              std::string_view nonce, std::int64_t notBefore);

// The local time now, as an entry's or a mark's time is kept.
struct Moment {
  std::int64_t time = 0;
  int utcOffset = 0;
};
Moment Now();

}  // namespace vellumo
