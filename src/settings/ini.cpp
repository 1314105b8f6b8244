/*
 * Reads settings keys through a per-process cache of whole file versions, kept by path, and writes
 * batches of keys by editing the file's current bytes and replacing it under a lock. A read goes
 * through CurrentSnapshot, then SectionHeader, which remembers section lookups for that version,
 * then FindIniValue on the snapshot's bytes. The snapshots and the scoped path are function
 * statics shared by every call in the process. A write erases its path's snapshot, so the next
 * read loads the file again.
 */
#include "settings/ini.h"

#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/files.h"
#include "settings/ini_edit.h"
#include "settings/ini_lines.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The lock is held on a separate file beside the settings file, since the settings file itself is
// replaced on each write.
constexpr std::string_view kLockSuffix = ".lock";

// The words that read as true; every other non-empty value reads as false.
constexpr std::array<std::string_view, 3> kTrueWords = {"yes", "1", "true"};

// One version of a settings file, with the sections already looked up in it.
struct IniSnapshot {
  FileStamp stamp;
  std::string bytes;
  std::vector<IniLine> lines;
  // An empty optional records that a section is absent, so a missing section is searched once per
  // version, not on every read.
  std::unordered_map<std::string, std::optional<std::size_t>> headers;  // by folded name
};

std::unordered_map<std::string, IniSnapshot>& Snapshots() {
  static std::unordered_map<std::string, IniSnapshot> snapshots;
  return snapshots;
}

// The path whose snapshot an IniReadingScope holds still; empty when none.
std::string& ScopedPath() {
  static std::string path;
  return path;
}

// The snapshot of the file as it is now, or nothing when it cannot be read.
IniSnapshot* CurrentSnapshot(const std::string& path) {
  auto& snapshots = Snapshots();
  auto found = snapshots.find(path);
  // Under a scope for this path the cached version is used without a stat, even if the file has
  // changed since.
  if (found != snapshots.end() && path == ScopedPath()) return &found->second;
  FileStamp now;
  // Otherwise an unchanged stamp keeps the cache; a failed stat falls through to a fresh read.
  if (found != snapshots.end() && StampFile(path, now) && now == found->second.stamp) {
    return &found->second;
  }
  FileContent content;
  // Any result but 1 counts as unreadable, and the old snapshot is dropped so no later read
  // returns values of a file that can no longer be read.
  if (ReadFileContent(path, content) != 1) {
    if (found != snapshots.end()) snapshots.erase(found);
    return nullptr;
  }
  IniSnapshot& snapshot = snapshots[path];
  snapshot.stamp = content.stamp;
  snapshot.bytes = std::move(content.bytes);
  snapshot.lines = SplitIniLines(snapshot.bytes);
  // Section lookups belong to the old bytes, so each reread clears them.
  snapshot.headers.clear();
  return &snapshot;
}

std::optional<std::size_t> SectionHeader(IniSnapshot& snapshot, std::string_view section) {
  // Folding lets "Book" and "book" share one cache entry; FindIniSection still gets the name as
  // given.
  std::string folded = ToLowerText(section);
  auto found = snapshot.headers.find(folded);
  if (found != snapshot.headers.end()) return found->second;
  std::optional<std::size_t> header = FindIniSection(snapshot.bytes, snapshot.lines, section);
  snapshot.headers.emplace(std::move(folded), header);
  return header;
}

}  // namespace

std::optional<std::string> GetIniString(const std::string& path, std::string_view section,
                                        std::string_view key) {
  IniSnapshot* snapshot = CurrentSnapshot(path);
  if (snapshot == nullptr) return std::nullopt;
  std::optional<std::size_t> header = SectionHeader(*snapshot, section);
  if (!header) return std::nullopt;
  std::optional<std::string_view> value =
      FindIniValue(snapshot->bytes, snapshot->lines, *header, key);
  if (!value) return std::nullopt;
  return std::string(*value);
}

bool GetIniBool(const std::string& path, std::string_view section, std::string_view key,
                bool& flag) {
  // Set before any return, so a caller that ignores the result reads false for a missing or empty
  // key.
  flag = false;
  std::optional<std::string> value = GetIniString(path, section, key);
  if (!value || value->empty()) return false;
  // A value of "Yes"; trims to Yes and matches; a value of on is found, so the result is true, but
  // the flag stays false.
  std::string_view word = Trim(*value, "; \t\"");
  flag = std::any_of(kTrueWords.begin(), kTrueWords.end(),
                     [word](std::string_view yes) { return EqualsNoCase(word, yes); });
  return true;
}

namespace {

// Applies the writes to the file as it is now, under the writer's lock that
// the caller holds.
WriteFailure ApplyIniWrites(const std::string& path, const std::vector<const IniWrite*>& writes) {
  // The file as it is now, written perhaps by another request a moment ago:
  // editing an older version would undo that request's write.
  FileContent current;
  // Only a negative result fails here; other results edit whatever bytes were read.
  if (ReadFileContent(path, current) < 0) return WriteFailure::kOther;
  std::string edited = current.bytes;
  for (const IniWrite* write : writes) {
    edited = EditIniText(edited, write->section, write->key, write->value);
  }
  // An edit that changes nothing, such as deleting an absent key, skips the replacement and counts
  // as success.
  const WriteFailure failure =
      edited == current.bytes ? WriteFailure::kNone : ReplaceFile(path, edited);
  // Dropped even on failure, so the next read stats and rereads the file.
  Snapshots().erase(path);
  return failure;
}

}  // namespace

WriteFailure SaveIniBatch(const std::string& path, const std::vector<IniWrite>& writes) {
  std::vector<const IniWrite*> accepted;
  for (const IniWrite& write : writes) {
    if (IsWritableIniEntry(write.section, write.key, write.value)) accepted.push_back(&write);
  }
  if (path.empty() || accepted.empty()) return WriteFailure::kOther;
  ExclusiveFileLock lock(path + std::string(kLockSuffix));
  if (!lock.held()) return WriteFailure::kOther;
  const WriteFailure failure = ApplyIniWrites(path, accepted);
  if (failure != WriteFailure::kNone) return failure;
  // A partly refused batch still writes its accepted entries but reports kOther.
  return accepted.size() == writes.size() ? WriteFailure::kNone : WriteFailure::kOther;
}

bool WriteIniBatch(const std::string& path, const std::vector<IniWrite>& writes) {
  return SaveIniBatch(path, writes) == WriteFailure::kNone;
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value) {
  return WriteIniBatch(path, {IniWrite{std::string(section), std::string(key), std::string(value)}});
}

bool WriteIniInt(const std::string& path, std::string_view section, std::string_view key,
                 int value) {
  return WriteIniString(path, section, key, IntegerToText(value));
}

bool IsStorableIniValue(std::string_view value) {
  // The four-character view keeps the NUL, where a plain literal would end at it.
  return value.find_first_of(std::string_view("\r\n\0;", 4)) == std::string_view::npos &&
         (value.empty() || value.back() != ' ');
}

std::size_t IniValueRoom(std::string_view key) {
  // Room is the line length less the key and its '='; a key as long as the line or longer gives 0
  // instead of an unsigned wrap.
  return key.size() + 1 < kIniPieceLength ? kIniPieceLength - key.size() - 1 : 0;
}

std::string_view IniFlagText(bool flag) { return flag ? "True" : "False"; }

void ForgetIniSnapshots() { Snapshots().clear(); }

IniReadingScope::IniReadingScope(const std::string& path) {
  CurrentSnapshot(path);
  // The load runs before the path is recorded, so it still compares stamps; a second scope
  // replaces the first's path, and either one's destruction clears it.
  ScopedPath() = path;
}

IniReadingScope::~IniReadingScope() { ScopedPath().clear(); }

}  // namespace vellumo
