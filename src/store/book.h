#pragma once
// A book, whatever the format of its data file: what the request actions,
// the feed, the exports and the command line use. Each call looks at the
// data file's first byte and goes to the code of that format:
// - the current format (an entry log with its index, store/current_book.h,
//   the held entries in frames, store/held_entries.h), which is also what
//   a missing or empty data file is made as;
// - the old format (fixed records of windows-1252 text), which keeps its
//   files and today's code (BookStore, PendingStore, daily copies) until its
//   owner converts it, handing out the same Entry values.
// A call that finds a conversion has replaced the old file meanwhile (the old
// code says busy on finding an entry log under the name) goes on with the
// current format's code.
//
// Nothing here prints a page or returns page text: results are values, and
// failures StoreStatus values.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/book_log.h"
#include "store/book_paths.h"
#include "store/compaction.h"
#include "store/conversion.h"
#include "store/current_book.h"
#include "store/held_entries.h"

namespace vellumo {

class Book {
 public:
  // deleteBackups: an old-format book's rewrites remove the copy they keep
  // (the BookStore setting); the current format keeps none.
  explicit Book(std::string dataPath, BookOptions options = BookOptions(),
                bool deleteBackups = false);

  const BookPaths& paths() const { return paths_; }
  const BookOptions& options() const { return options_; }
  BookFormat format() const { return FormatOfDataFile(paths_.log); }

  BookCounted Count() const;
  // Up to howMany entries from the anchor (an entry number) down, newest
  // first; the newest page when the anchor is 0 or past the newest.
  EntryPage ReadPage(int anchor, int howMany) const;
  // Every entry, oldest first; visit returns false to stop.
  StoreStatus ReadAll(const EntryVisit& visit) const;

  // Appends a post (or an import's entries, all in one write). An entry
  // without an identity gets one; the time is the entry's own.
  EntriesAdded Append(const Entry& entry) const;
  EntriesAdded AppendAll(const std::vector<Entry>& entries) const;

  // The entry the form with this nonce made, if it is in the book (looked
  // for back to notBefore, seconds since 1970 UTC) or held for approval. A
  // book of the old format keeps no nonces and never finds one.
  NonceFound FindByNonce(std::string_view nonce, std::int64_t notBefore) const;

  EntriesDeleted Delete(const std::vector<EntryRef>& entries) const;
  EntriesDeleted DeleteWhere(const EntryTest& test) const;

  // Sets the owner's reply to the entry, or removes it (nothing). A book of
  // the old format has no room for replies: needsConversion.
  ReplySet SetReply(const EntryRef& entry, const std::optional<Reply>& reply) const;

  // Whether the book has (or had) an entry from the address (an IPv6
  // address counts by its /64) or the e-mail address.
  SignerFound HasSigner(std::string_view address, std::string_view email) const;

  Compacted Compact() const;
  // Whether enough of the book is dead for a compaction after the answer.
  bool CompactionDue() const;
  Converted ConvertToCurrent() const;

  // Held entries.
  BookCounted CountHeld() const;
  HeldList ReadHeld() const;
  HeldAdded Hold(const Entry& entry) const;
  HeldDecided Approve(const std::vector<std::string>& identities) const;
  HeldDecided Reject(const std::vector<std::string>& identities) const;
  HeldDecided RemoveHeldWhere(const EntryTest& test) const;
  // Finishes an approval a killed run left half done.
  StoreStatus FinishInterruptedApproval() const;

 private:
  BookPaths paths_;
  BookOptions options_;
  bool deleteBackups_ = false;
};

}  // namespace vellumo
