#pragma once
// The block list's index ("<block list>.index" beside it): what every
// request's check of the block list reads instead of the whole list, so
// that a check costs the same with ten lines or a hundred thousand. The list
// stays the administrator's text file, edited by hand or in the editor as
// ever; the index is made from it and only ever read by the program.
//
// Most lines of a long list are single addresses: the program's own bans
// (an IPv4 address, an IPv6 /64) and addresses written by hand. Their
// entries become keys, sorted, so that a request finds the lines that list
// it by a binary search, reading a few records of the file; every other
// line (patterns, networks, other prefixes, environment conditions, lines
// that are no address at all) stays in a short side list that is read whole
// and checked as the list's lines always were. The keys:
// - "4" and an IPv4 entry of four parts of one to three digits, as written:
//   with WildcardIPBlock such an entry lists exactly that address text, and
//   without it every address text it begins with, so the keys that begin
//   with the client's text are the ones to look at;
// - "6", the 32 hex digits of an IPv6 entry's network and "/064" or "/128":
//   an exact address or a /64, the lengths the client's forms are looked up
//   with.
// Each key keeps when its ban began, as the program's ban line dates it, or
// that it never expires; the ban's end follows from BanDays at the moment
// of the check, so expiry works as on the list itself. Lines of one key
// are one record: it never expires when one of them does not, and it began
// with the latest of them otherwise.
//
// The index records the list's stamp (device, inode, size and time stamps).
// The first request that finds another stamp on the list makes the index
// anew under the lock "<index>.lock" (a request that finds the lock taken
// waits, then uses the index made meanwhile) and puts it in place by a
// rename; readers never see it half written. Every change the program makes
// to the list (a ban appended, ended bans taken out, a save from the
// editor) gives it another size or another inode, and so does almost any
// change by hand; only an edit in place that keeps the size, within the same
// tick of the file system's clock as the index's reading of the list, would
// go unseen until the list's next change.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/list_files.h"
#include "platform/files.h"

namespace vellumo {

constexpr std::string_view kBlockIndexSuffix = ".index";

// One key of the index and when the ban of its lines began; nothing when
// one of them is no ban of the program's and never expires.
struct IndexedBan {
  std::string key;
  std::optional<TimeValue> bannedAt;
};

// The index of a list's lines.
struct BlockIndex {
  std::vector<IndexedBan> bans;     // sorted by key, one per key
  std::vector<std::string> others;  // the other lines that hold an entry, as read
  bool damaged = false;             // a runaway line was skipped in the list
  std::optional<TimeValue> earliestBan;  // when the earliest of the program's bans began
};

// The key of a block-list entry that the index looks up by its text; nothing
// for an entry that stays in the side list.
std::optional<std::string> IndexKeyOf(std::string_view entry);

// The index of the lines as the list's reader gave them.
BlockIndex IndexListLines(const std::vector<std::string>& lines, bool damaged);

// Whether a client's lines can be found by their keys: every client
// address a web server passes, IPv4 or IPv6. LookUpIndex answers as the
// list itself does for such a client only.
bool IndexCanLookUp(std::string_view address);

// The keys under which a client's lines are found: exact keys, and the key
// whose every continuation counts as well (WildcardIPBlock off: the entries
// that begin with the client's IPv4 text).
struct IndexProbes {
  std::vector<std::string> exact;
  std::optional<std::string> beginning;
};
IndexProbes ProbesOf(std::string_view address, bool wildcard);

// Reads the index's records by their position, in key order: count of them.
struct IndexedBans {
  std::size_t count = 0;
  std::function<std::optional<IndexedBan>(std::size_t)> at;
};

// Whether the index lists the request: its records found by binary search,
// its side list line by line.
BlockListAnswer LookUpIndex(const IndexedBans& bans, const std::vector<std::string>& others,
                            bool damaged, const RequestToList& request, const BanClock& clock);

// The index file's bytes for the list's stamp, and the stamp and contents
// read back from them; nothing for bytes of another shape.
std::string BlockIndexBytes(const BlockIndex& index, const FileStamp& listStamp);
struct StampedIndex {
  FileStamp listStamp;
  BlockIndex index;
};
std::optional<StampedIndex> ReadBlockIndexBytes(std::string_view bytes);

// IsListed's answer from the index of the list at the path, made anew first
// when the list has changed: not listed when the list is missing; nothing
// when the index can neither be read nor made (the list is then read line
// by line).
std::optional<BlockListAnswer> LookUpInIndex(const std::string& listPath,
                                             const RequestToList& request, const BanClock& clock);

// Whether the list holds a program ban that has ended, from an index that
// is up to date; nothing when there is none.
std::optional<bool> IndexHoldsEndedBans(const std::string& listPath, const BanClock& clock);

}  // namespace vellumo
