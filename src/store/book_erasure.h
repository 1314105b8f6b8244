#pragma once
// Erasing one person from a book, whatever its format: every entry that is
// theirs (store/erasure.h says which) leaves the book, the held entries and
// every copy kept beside the book, and their bytes are gone from the disk's
// files, not only marked.
//
// In a book of the current format: deletion marks for their entries, then
// a compaction at once (the new log holds none of their bytes), then each
// daily backup written anew without their entries, the held entries without
// theirs, and the copies that cannot be rewritten entry by entry (the torn
// bytes, what a conversion kept) removed when they mention them. The cost
// grows with the book, but, like a compaction, it holds the log's exclusive
// lock only for a moment at a time: each backup is filtered into a temporary
// file and renamed into place under the lock, and filtered again should a
// backup have changed meanwhile.
//
// The event log's mentions are the caller's (MarkMentionsInLog).
#include <string>
#include <vector>

#include "store/book.h"
#include "store/erasure.h"

namespace vellumo {

struct PersonErased {
  StoreStatus status = StoreStatus::kDone;
  int entries = 0;  // entries of theirs deleted from the book
  int held = 0;     // held entries of theirs removed
  std::vector<std::string> copiesChanged;  // backups written without their entries
  std::vector<std::string> copiesRemoved;  // copies removed whole
};

PersonErased ErasePerson(const Book& book, const ErasureTarget& target);

}  // namespace vellumo
