#pragma once
// Erasing one person from a book: every entry that carries their e-mail
// address, or that was posted from their client address, leaves the data
// file and every copy of it kept beside it (the compaction backup, the daily
// copies), and each mention of the address in the book's event log is
// replaced by a mark. Copies the program cannot rewrite entry by entry (the
// backup of an old-format file, the torn end of a record set aside) are
// removed whole when they hold the address as the entry wrote it.
//
// The address is what the administrator types; an entry is the person's when
// its e-mail is that address (in any case) or its client address is the same
// address (IPv6 in any spelling, an IPv4-mapped address as its IPv4 one).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/entry.h"
#include "store/records.h"

namespace vellumo {

// What a mention of an erased address becomes in the event log.
constexpr std::string_view kErasedMark = "(erased)";

struct ErasureTarget {
  std::string text;  // the e-mail address, or the client address in one spelling
  bool isEmail = false;
};

// Reads the administrator's text: an e-mail address (it holds an "@") or a
// client address. Nothing for a text that is neither, or empty.
std::optional<ErasureTarget> ReadErasureTarget(std::string_view typed);

// A client address in one spelling: dotted IPv4 as it is, an IPv4-mapped
// IPv6 address as its IPv4 address, any other IPv6 address canonical (RFC
// 5952). Nothing for a text that is not one address.
std::optional<std::string> CanonicalClientAddress(std::string_view text);

// Whether the entry is the person's.
bool EntryBelongsTo(const EntryRecord& record, const ErasureTarget& target);
bool EntryBelongsTo(const Entry& entry, const ErasureTarget& target);

// The text with every mention of the target replaced by kErasedMark: a run
// of the characters an address is written with that is the address (an
// e-mail in any case; a client address in any spelling). marked counts them.
std::string MarkMentions(std::string_view text, const ErasureTarget& target, int& marked);

// A file beside the data file that may hold the book's entries.
struct DataCopy {
  std::string path;
  bool records = false;  // whole records of the current layout; else removed whole
};

// The data file's copies that exist: its compaction backup, its daily
// copies, the backups of a conversion and the torn bytes set aside.
std::vector<DataCopy> CopiesOfDataFile(const std::string& dataPath);
// The same for a book of the current format, whose daily backups are frames
// (store/book_backup.h) and not among them: what the old format left (its
// compaction backup, the old file and old daily copies a conversion kept)
// and the torn bytes.
std::vector<DataCopy> OldCopiesOfCurrentBook(const std::string& dataPath);

// What an erasure finds in one copy: how many of the person's entries it
// holds, or (a copy that is removed whole) whether it mentions them.
struct CopyFinding {
  std::string path;
  int entries = 0;
  bool removeWhole = false;
};

CopyFinding FindInCopy(const DataCopy& copy, const ErasureTarget& target);

// Takes the person's entries out of a copy (rewriting it without them under
// the locks of a deletion, its new version put in place by a rename) or
// removes a copy that mentions them. False when the copy could not be
// changed.
bool EraseFromCopy(const DataCopy& copy, const ErasureTarget& target);

// The book's event log and its previous file (support/event_log.h), the log
// first. An erasure that marks them in this order reaches every line even
// when the log moves aside while it works: the move can only carry lines
// already marked onto the previous file, which is marked after it.
std::vector<std::string> EventLogFiles(const std::string& logPath);

// Whether the file's text mentions the target as MarkMentions finds it; a
// file that cannot be read mentions nobody.
bool FileMentions(const std::string& path, const ErasureTarget& target);

// Lines of the log that mention the target.
int LogLinesMentioning(const std::string& logPath, const ErasureTarget& target);

// Replaces every mention in the log, under the log's exclusive lock, with
// the new log put in place by a rename. The number of mentions marked; -1
// when the log could not be rewritten (it is then as it was).
int MarkMentionsInLog(const std::string& logPath, const ErasureTarget& target);

}  // namespace vellumo
