#pragma once
// Compaction of a book of the current format: a new entry log holding only
// what is live (each live entry's frame, then its latest reply's), of a new
// generation, with an index that keeps every entry number (deleted ones stay
// holes). It runs apart from the requests that made the dead bytes: from
// `Vellumo --compact NAME` (cron), or after an answer has been sent once
// CompactionDue says so.
//
// It never holds the log's exclusive lock for long. Under the book's own
// lock (Family.lock: one rewrite of a book at a time) it
//   1. notes the log's end, as a writer that has caught up;
//   2. copies the live entries up to that end into Family.compact.dat and
//      writes Family.compact.idx, without the log's lock (the log's bytes
//      never change; its index is read a block at a time, and a slot that
//      changed meanwhile is put right by step 3);
//   3. takes the log's exclusive lock to copy the frames appended meanwhile
//      and to rename the new signer index, the prepared base of the
//      backups, the new index and the new log into place, in that order.
// Killed at any moment, the old files stand (or, between the last two
// renames, the old log with an index of another generation, which the next
// reader makes again), and the temporary files are removed by the next
// writer once no rewrite holds the book's lock.
#include "store/book_paths.h"
#include "store/current_book.h"

namespace vellumo {

// Dead bytes beyond which a compaction is due: a quarter of the log, and
// at least this much.
constexpr long long kCompactionMinimumDead = 1 << 20;

struct Compacted {
  StoreStatus status = StoreStatus::kDone;
  long long bytesBefore = 0;  // the log's size before
  long long bytesAfter = 0;   // and after
  long long setAsideBytes = 0;
};

Compacted CompactCurrent(const BookPaths& paths, const BookOptions& options);

// Whether the log's dead bytes make a compaction worth its cost.
bool CompactionDue(const BookPaths& paths, const BookOptions& options);

}  // namespace vellumo
