/*
 * Finds and erases one person's e-mail address or client address across a book's data files, their
 * copies and the event log. ReadErasureTarget turns typed text into a target: an e-mail address as
 * typed, or a client address in canonical form. Stored addresses are put in that same form before
 * they are compared. Copies that hold records are searched and rewritten entry by entry through
 * BookStore. Other copies are only searched as raw bytes and are removed whole when they hold the
 * spelling, and in log text MarkMentions puts kErasedMark over each run that names the target.
 */
#include "store/erasure.h"

#include <algorithm>

#include "support/address_match.h"
#include "platform/data_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/book_store.h"
#include "store/daily_backup.h"
#include "store/maintenance.h"
#include "support/event_log.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Text is cut into runs of these characters before comparing, so a character outside the set ends
// a run.
constexpr std::string_view kEmailCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.!#$%&'*+/=?^_`{|}~@-";
// Hex digits, dots and colons: enough for dotted IPv4 and for IPv6 text.
constexpr std::string_view kAddressCharacters = "0123456789abcdefABCDEF.:";
constexpr std::string_view kConversionBackupInfix = ".old-format-";
constexpr std::string_view kBackupExtension = ".bak";

bool IsMappedIpv4(const Ipv6Bytes& bytes) {
  // The ::ffff:0:0/96 form: ten zero bytes, then two 0xff bytes, with the IPv4 address in the last
  // four.
  return std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
         bytes[10] == 0xff && bytes[11] == 0xff;
}

// Whether the run of address characters names the target.
bool NamesTarget(std::string_view run, const ErasureTarget& target) {
  if (target.isEmail) return EqualsNoCase(run, target.text);
  const std::optional<std::string> address = CanonicalClientAddress(run);
  return address && *address == target.text;
}

// An e-mail field holds 30 characters: a longer address was kept cut to them.
bool SameEmail(std::string_view stored, std::string_view wanted) {
  if (stored.empty()) return false;
  // With a 30-character field, a 35-character wanted address is compared by its first 30
  // characters; a stored value shorter than the width must match in full.
  if (stored.size() == kEmailWidth && wanted.size() > kEmailWidth) {
    return EqualsNoCase(stored, wanted.substr(0, kEmailWidth));
  }
  return EqualsNoCase(stored, wanted);
}

// Whether raw record bytes hold the address as written, ending where its
// field ends. The fields of a record stand side by side (a time runs into
// the address after it), so only the end of the address can be told; a
// file that this finds is removed whole, never rewritten.
bool HoldsSpelling(std::string_view bytes, const ErasureTarget& target) {
  const std::string_view characters = target.isEmail ? kEmailCharacters : kAddressCharacters;
  const std::string lowered = ToLowerText(bytes);
  const std::string wanted = ToLowerText(target.text);
  for (std::size_t at = lowered.find(wanted); at != std::string::npos;
       at = lowered.find(wanted, at + 1)) {
    const std::size_t end = at + wanted.size();
    if (end == lowered.size() || characters.find(lowered[end]) == std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool IsConversionBackup(std::string_view name, std::string_view title) {
  return name.size() > title.size() + kConversionBackupInfix.size() &&
         name.substr(0, title.size()) == title &&
         name.substr(title.size(), kConversionBackupInfix.size()) == kConversionBackupInfix &&
         name.substr(name.size() - kBackupExtension.size()) == kBackupExtension;
}

}  // namespace

std::optional<std::string> CanonicalClientAddress(std::string_view text) {
  if (!IsClientAddress(text)) return std::nullopt;
  if (text.find(':') != std::string_view::npos) {
    const std::optional<Ipv6Bytes> bytes = ParseIpv6(text);
    if (!bytes) return std::nullopt;
    // Other IPv6 addresses take CanonicalIpv6's form, so different spellings of one address
    // compare equal.
    if (!IsMappedIpv4(*bytes)) return CanonicalIpv6(*bytes);
    std::string dotted;
    for (std::size_t i = 12; i < 16; ++i) {
      if (i > 12) dotted += '.';
      dotted += std::to_string((*bytes)[i]);
    }
    return dotted;
  }
  // IPv4 text passes through unchanged once IsClientAddress has accepted it.
  return std::string(text);
}

std::optional<ErasureTarget> ReadErasureTarget(std::string_view typed) {
  const std::string_view text = Trim(typed, " \t\r\n");
  if (text.empty()) return std::nullopt;
  // An '@' anywhere makes it an e-mail target, kept with its case. A character outside
  // kEmailCharacters refuses it, since MarkMentions could then never find it as one whole run.
  if (text.find('@') != std::string_view::npos) {
    if (text.find_first_not_of(kEmailCharacters) != std::string_view::npos) return std::nullopt;
    return ErasureTarget{std::string(text), true};
  }
  const std::optional<std::string> address = CanonicalClientAddress(text);
  if (!address) return std::nullopt;
  return ErasureTarget{*address, false};
}

bool EntryBelongsTo(const EntryRecord& record, const ErasureTarget& target) {
  if (target.isEmail) return SameEmail(Trim(FieldText(record.email)), target.text);
  const std::optional<std::string> address = CanonicalClientAddress(EntryAddress(record));
  return address && *address == target.text;
}

bool EntryBelongsTo(const Entry& entry, const ErasureTarget& target) {
  if (target.isEmail) return SameEmail(Trim(entry.email), target.text);
  const std::optional<std::string> address = CanonicalClientAddress(entry.address);
  return address && *address == target.text;
}

std::string MarkMentions(std::string_view text, const ErasureTarget& target, int& marked) {
  const std::string_view characters = target.isEmail ? kEmailCharacters : kAddressCharacters;
  std::string result;
  result.reserve(text.size());
  marked = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t start = text.find_first_of(characters, at);
    if (start == std::string_view::npos) break;
    std::size_t end = text.find_first_not_of(characters, start);
    if (end == std::string_view::npos) end = text.size();
    result.append(text.substr(at, start - at));
    const std::string_view run = text.substr(start, end - start);
    if (NamesTarget(run, target)) {
      // marked counts the replaced runs; FileMentions and LogLinesMentioning use it only to learn
      // whether there was any mention.
      result.append(kErasedMark);
      ++marked;
    } else {
      result.append(run);
    }
    at = end;
  }
  // Copies the tail after the last run, or everything from at when no further run starts.
  result.append(text.substr(std::min(at, text.size())));
  return result;
}

namespace {

// The copies a conversion kept, and the torn bytes, none of which can be
// rewritten entry by entry.
void AddWholeCopies(const std::string& dataPath, std::vector<DataCopy>& copies) {
  const std::string directory = DirectoryPrefix(dataPath);
  const std::string_view title = FileTitleOf(dataPath);
  std::vector<std::string> names;
  if (ListDirectory(directory, names)) {
    // Sorted so that conversion backups come in name order, whatever order the directory listing
    // gives.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      if (IsConversionBackup(name, title)) copies.push_back({directory + name, false});
    }
  }
  const std::string torn = TornFilePath(dataPath);
  if (FileExists(torn)) copies.push_back({torn, false});
}

}  // namespace

std::vector<DataCopy> CopiesOfDataFile(const std::string& dataPath) {
  std::vector<DataCopy> copies;
  const std::string backup = BackupFilePath(dataPath);
  if (FileExists(backup)) copies.push_back({backup, true});
  // The compaction backup and the daily copies are record copies, searched and rewritten entry by
  // entry; the whole copies follow them.
  for (const DailyBackup& daily : ListDailyBackups(dataPath)) copies.push_back({daily.path, true});
  AddWholeCopies(dataPath, copies);
  return copies;
}

std::vector<DataCopy> OldCopiesOfCurrentBook(const std::string& dataPath) {
  std::vector<DataCopy> copies;
  const std::string backup = BackupFilePath(dataPath);
  if (FileExists(backup)) copies.push_back({backup, true});
  // Unlike CopiesOfDataFile, this list leaves out the dated daily copies.
  AddWholeCopies(dataPath, copies);
  return copies;
}

CopyFinding FindInCopy(const DataCopy& copy, const ErasureTarget& target) {
  CopyFinding finding;
  finding.path = copy.path;
  if (copy.records) {
    // Empty records are skipped, and the visitor returns true for every record so that the whole
    // copy is read.
    BookStore(copy.path, false).ReadAll([&](const NumberedRecord& numbered) {
      if (!IsEmptyRecord(numbered.record) && EntryBelongsTo(numbered.record, target)) {
        ++finding.entries;
      }
      return true;
    });
    return finding;
  }
  FileContent content;
  // A copy that cannot be read is reported as not to be removed.
  finding.removeWhole = ReadFileContent(copy.path, content) == 1 &&
                        HoldsSpelling(content.bytes, target);
  return finding;
}

// A copy's own backup, made by its rewrite, is removed once the rewrite is
// through (deleteBackups): it would hold the entries again.
bool EraseFromCopy(const DataCopy& copy, const ErasureTarget& target) {
  // A raw copy is read again and deleted only if it still holds the spelling; one without it
  // counts as erased.
  if (!copy.records) return !FindInCopy(copy, target).removeWhole || DeleteFile(copy.path);
  const Deletion deletion = BookStore(copy.path, true).DeleteWhere(
      [&target](const EntryRecord& record) { return EntryBelongsTo(record, target); });
  return deletion.status == StoreStatus::kDone;
}

std::vector<std::string> EventLogFiles(const std::string& logPath) {
  return {logPath, PreviousLogPath(logPath)};
}

bool FileMentions(const std::string& path, const ErasureTarget& target) {
  FileContent content;
  if (ReadFileContent(path, content) != 1) return false;
  int mentions = 0;
  MarkMentions(content.bytes, target, mentions);
  return mentions > 0;
}

int LogLinesMentioning(const std::string& logPath, const ErasureTarget& target) {
  FileContent content;
  if (ReadFileContent(logPath, content) != 1) return 0;
  int lines = 0;
  std::string_view rest = content.bytes;
  while (!rest.empty()) {
    // A last line with no newline is counted too, because find's npos is cut to the remaining
    // size.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    int mentions = 0;
    MarkMentions(rest.substr(0, end), target, mentions);
    if (mentions > 0) ++lines;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return lines;
}

// Appends to the log wait for its lock and then write to the file under its
// name, so none lands in the old file once the new one has taken the name.
int MarkMentionsInLog(const std::string& logPath, const ErasureTarget& target) {
  const LockedDataFile log(logPath, LockedDataFile::Mode::kRewrite);
  if (log.state() == LockedDataFile::State::kMissing) return 0;
  if (!log.locked()) return -1;
  std::string bytes(static_cast<std::size_t>(std::max(log.Size(), 0LL)), '\0');
  if (!log.ReadAt(0, bytes.data(), bytes.size())) return -1;
  int marked = 0;
  const std::string text = MarkMentions(bytes, target, marked);
  // With nothing to mark, the log file is left untouched.
  if (marked == 0) return 0;
  // The file is replaced while log still holds the lock, and the number of marked mentions is
  // returned.
  return ReplaceFile(logPath, text) == WriteFailure::kNone ? marked : -1;
}

}  // namespace vellumo
