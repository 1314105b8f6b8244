#pragma once
// The entries a book of the current format holds back for approval
// ("Family.pending"): a 64-byte header like the entry log's ("Vellumo held 3
// " + a generation), then one entry frame per held entry, in the order they
// were held. The file is small (at most kMaxHeldEntries entries) and has no
// index: every decision reads it whole and writes it anew (a temporary file
// renamed over it), under the file's exclusive lock and the book's lock
// (Family.lock), so two administrators deciding at once take turns.
//
// Holding an entry appends its frame under the file's exclusive lock, after
// setting aside a partial frame at the end, as the entry log does.
//
// Approval moves entries into the entry log, and a run can be killed at any
// moment of it. The order keeps every entry in exactly one place:
//   1. the journal "Family.pending.moving" (written whole or not at all)
//      names the entries' identities and the log's generation and end before
//      the append;
//   2. the entries are appended to the log in one write (each gets the next
//      number, keeping its identity and time): the approval;
//   3. the held entries' file is written without them;
//   4. the journal goes.
// A run that finds a journal (every decision looks first) finishes the move:
// it looks for those identities among the log's frames after the end the
// journal names (never the whole book), appends the ones not there that are
// still held, writes the held entries without them and removes the journal.
#include <string>
#include <vector>

#include "store/book_paths.h"
#include "store/current_book.h"
#include "store/entry.h"

namespace vellumo {

constexpr std::string_view kHeldMagic = "Vellumo held 3 ";

struct HeldList {
  StoreStatus status = StoreStatus::kDone;
  std::vector<Entry> entries;  // in the order they were held; number: the place among them
};

struct HeldAdded {
  StoreStatus status = StoreStatus::kDone;
  int held = 0;  // entries held now, this one included
  std::string identity;
  long long setAsideBytes = 0;
};

struct HeldDecided {
  StoreStatus status = StoreStatus::kDone;
  std::vector<Entry> entries;     // the held entries it took, in the order they were held
  std::vector<std::string> gone;  // identities asked for that were held no longer
  int lastNumber = 0;             // an approval: the last entry's number in the book
  ChangeNotes notes;
};

HeldList ReadHeld(const BookPaths& paths, const BookOptions& options);
HeldAdded HoldEntry(const BookPaths& paths, const BookOptions& options, Entry entry);

// Moves the held entries of these identities into the book as one unit. An
// identity asked for twice, or no longer held, is gone.
HeldDecided ApproveHeld(const BookPaths& paths, const BookOptions& options,
                        const std::vector<std::string>& identities);
HeldDecided RejectHeld(const BookPaths& paths, const BookOptions& options,
                       const std::vector<std::string>& identities);
HeldDecided RemoveHeldWhere(const BookPaths& paths, const BookOptions& options,
                            const EntryTest& test);

// Finishes an approval a killed run left half done; call with the book's
// lock held. kDone when nothing is left to finish.
StoreStatus FinishHeldMove(const BookPaths& paths, const BookOptions& options);
// The same, taking the book's lock, when there is a journal.
StoreStatus FinishInterruptedHeldMove(const BookPaths& paths, const BookOptions& options);

// Writes the held entries' file anew with these entries.
StoreStatus WriteHeldFile(const std::string& path, const std::vector<Entry>& entries);

}  // namespace vellumo
