#include "access/list_files.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "support/address_match.h"
#include "access/block_index.h"
#include "platform/files.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/line_reader.h"
#include "text/text.h"
#include "text/utf8.h"

namespace vellumo {
namespace {

constexpr int kListTabWidth = 1;
constexpr std::string_view kBlockedDateFormat = "d/m/Y";
constexpr std::string_view kBlockedTimeFormat = "H:i:s";

// Keyword-list lines that begin with one of these, letter case ignored, are
// comments. The test looks at the line as read, before any trimming, so an
// indented '#' starts a keyword.
constexpr std::array<std::string_view, 3> kKeywordCommentPrefixes = {"#", ";", "REM "};

// The program's ban lines: "address ; Blocked on d/m/Y at H:i:s by Vellumo"
// and the reason. The stamp's shape has a digit wherever it holds '0'.
constexpr std::string_view kBlockedMarker = " ; Blocked on ";
constexpr std::string_view kBanStampShape = "00/00/0000 at 00:00:00";
constexpr std::string_view kProgramBanMarker = " by Vellumo";
constexpr std::string_view kReasonOpening = " for ";
// fgetstr reads a line of this many characters whole.
constexpr std::size_t kMaxBanLine = kMaxLine - 1;
constexpr TimeValue kSecondsPerDay = 86400;

bool IsUnsafeInBanLine(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return c == '#' || byte < 0x20 || byte == 0x7F;
}

// A line of the file as fgetstr reads it from the list: CRs dropped, a tab
// as one space, up to a NUL, and no further than one character past the
// longest line that can be a program ban.
std::string LineAsRead(std::string_view physical) {
  std::string line;
  for (char c : physical) {
    if (c == '\n' || c == '\0' || line.size() >= kMaxLine) break;
    if (c == '\r') continue;
    line += c == '\t' ? ' ' : c;
  }
  return line;
}

constexpr std::string_view kOverlongLineFormat =
    "Line %i of the list is longer than %i characters<p>The list was not saved";

// The 8-bit letters of windows-1252 below 0xC0: Š Œ Ž š œ ž Ÿ ª µ º. From
// 0xC0 on every byte is a letter except × (0xD7) and ÷ (0xF7).
constexpr std::array<unsigned char, 10> kLowWindowsLetters = {0x8A, 0x8C, 0x8E, 0x9A, 0x9C,
                                                              0x9E, 0x9F, 0xAA, 0xB5, 0xBA};
constexpr unsigned char kFirstHighLetter = 0xC0;
constexpr std::array<unsigned char, 2> kHighNonLetters = {0xD7, 0xF7};
constexpr std::string_view kKeywordWildcards = "*";

template <std::size_t N>
bool IsIn(const std::array<unsigned char, N>& table, unsigned char c) {
  return std::find(table.begin(), table.end(), c) != table.end();
}

// A byte that belongs to a word: a letter or a digit, 8-bit letters included.
bool IsWordByte(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  if (byte >= kFirstHighLetter) return !IsIn(kHighNonLetters, byte);
  if (byte >= 0x80) return IsIn(kLowWindowsLetters, byte);
  return IsDigitAscii(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The text a keyword stands for, in lower case, and whether each of its sides
// may match inside a word.
struct KeywordPattern {
  std::string folded;
  bool openStart = false;
  bool openEnd = false;
};

KeywordPattern PatternOf(std::string_view keyword) {
  std::string_view text = TrimLeft(keyword, kKeywordWildcards);
  const bool openStart = text.size() < keyword.size();
  const std::size_t before = text.size();
  text = TrimRight(text, kKeywordWildcards);
  const bool openEnd = text.size() < before;
  // Quotes inside the stars keep a phrase's spaces, as they do outside them.
  text = TrimLeft(TrimRight(text, "\""), "\"");
  if (text.empty()) return KeywordPattern{ToLowerText(keyword), false, false};
  return KeywordPattern{ToLowerText(text), openStart, openEnd};
}

// The search itself, on a text already folded to lower case.
bool FoldedTextContains(std::string_view folded, const KeywordPattern& pattern) {
  const std::string_view word = pattern.folded;
  const bool needsStart = !pattern.openStart && IsWordByte(word.front());
  const bool needsEnd = !pattern.openEnd && IsWordByte(word.back());
  for (std::size_t at = folded.find(word); at != std::string_view::npos;
       at = folded.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool startFree = !needsStart || at == 0 || !IsWordByte(folded[at - 1]);
    const bool endFree = !needsEnd || end == folded.size() || !IsWordByte(folded[end]);
    if (startFree && endFree) return true;
  }
  return false;
}

struct ScanOutcome {
  bool answered = false;  // visit answered true
  bool damaged = false;   // a runaway line was skipped before that
};

// Reads the list line by line and hands each line to visit until visit
// answers true. A line is its text up to a NUL byte, as the list's text
// lines have always been read. A runaway line is skipped whole, its first
// characters included: they are no entry anyone wrote. A path that is empty
// or names no readable file answers nothing, without a word.
template <class Visit>
ScanOutcome ScanListLines(const std::string& path, Visit&& visit) {
  ScanOutcome outcome;
  if (path.empty()) return outcome;
  FileHandle file = OpenFileForReading(path);
  if (!file) return outcome;
  std::string line;
  while (!std::feof(file.get()) && !std::ferror(file.get())) {
    if (fgetstr(line, static_cast<int>(kMaxLine), file.get(), kListTabWidth, true) ==
        kRunawayLine) {
      outcome.damaged = true;
      SkipRunawayLine(file.get());
      continue;
    }
    if (visit(BoundedText(line, kMaxLine))) {
      outcome.answered = true;
      break;
    }
  }
  return outcome;
}

// An environment condition "name=value": the first '=' splits it and nothing
// is trimmed around it, so "HTTP_USER_AGENT = x" names a variable that
// carries a space. The whole value is compared, so a condition on one user
// agent does not catch its longer relatives.
bool EnvironmentConditionHolds(std::string_view entry, const EnvironmentList& environment) {
  std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return false;
  const std::string_view name = entry.substr(0, equals);
  for (const auto& [variable, value] : environment) {
    if (variable == name) return EqualsNoCase(value, entry.substr(equals + 1));
  }
  return false;
}

// Whether the list holds a program ban that has ended: the index knows
// when its earliest ban began; without one, a look that reads the list as
// every check does, before anything is locked.
bool HoldsEndedBans(const std::string& path, const BanClock& clock) {
  if (clock.banDays <= 0) return false;
  if (std::optional<bool> indexed = IndexHoldsEndedBans(path, clock)) return *indexed;
  return ScanListLines(path, [&](std::string_view line) {
           const std::optional<TimeValue> end = ProgramBanEnd(line, clock.banDays);
           return end && *end <= clock.now;
         }).answered;
}

// Replaces the list with its lines less the ended bans, and the new line.
// The list is read once its lock is held, so appends that came before are
// kept and appends that come meanwhile wait, then land in the new file. False
// when any of it fails: the line is then appended as usual.
bool RewriteWithoutEndedBans(const std::string& path, std::string_view line,
                             const BanClock& clock) {
  FileRewriteLock appendsWait(path);
  if (!appendsWait.held()) return false;
  FileContent content;
  if (ReadFileContent(path, content) != 1) return false;
  std::string rewritten = WithoutEndedBans(content.bytes, clock);
  rewritten += line;
  return ReplaceFileAtomically(path, rewritten);
}

}  // namespace

std::optional<std::string_view> BlockListEntry(std::string_view line) {
  std::string_view text = Trim(line);
  // A line of spaces lists nobody. What is left starts with neither comment
  // character nor a space, so the entry below is never empty.
  if (text.empty() || text.front() == '#' || text.front() == ';') return std::nullopt;
  std::size_t comment = text.find('#');
  if (comment == std::string_view::npos) comment = text.find(';');
  return Trim(text.substr(0, comment));
}

bool EntryListsRequest(std::string_view entry, std::string_view address, bool wildcard,
                       const EnvironmentList* environment) {
  if (MatchBlockEntry(entry, address, wildcard)) return true;
  return environment != nullptr && EnvironmentConditionHolds(entry, *environment);
}

bool ListsRequest(std::string_view line, const RequestToList& request) {
  const std::optional<std::string_view> entry = BlockListEntry(line);
  return entry && EntryListsRequest(*entry, request.address, request.wildcard, request.environment);
}

bool BlockListTally::Count(std::optional<TimeValue> bannedAt) {
  if (!bannedAt || clock_.banDays <= 0) {
    lasting_ = true;
    return true;
  }
  const TimeValue end = *bannedAt + static_cast<TimeValue>(clock_.banDays) * kSecondsPerDay;
  if (end > clock_.now) banEnds_ = std::max(end, banEnds_.value_or(end));
  return false;
}

BlockListAnswer BlockListTally::Answer(bool damaged) const {
  BlockListAnswer answer;
  answer.damaged = damaged;
  answer.listed = lasting_ || banEnds_.has_value();
  if (!lasting_) answer.banEnds = banEnds_;
  return answer;
}

bool ForEachListLine(const std::string& path, const std::function<bool(std::string_view)>& visit) {
  return ScanListLines(path, visit).damaged;
}

std::optional<TimeValue> ProgramBanEnd(std::string_view line, int banDays) {
  if (banDays <= 0) return std::nullopt;
  const std::optional<TimeValue> start = ProgramBanStart(line);
  if (!start) return std::nullopt;
  return *start + static_cast<TimeValue>(banDays) * kSecondsPerDay;
}

std::optional<TimeValue> ProgramBanStart(std::string_view line) {
  const std::string_view text = Trim(line);
  if (line.size() >= kMaxLine || text.find('#') != std::string_view::npos) return std::nullopt;
  // The marker's ';' must be the line's first: it is what makes the rest a
  // comment.
  const std::size_t marker = text.find(kBlockedMarker);
  if (marker == std::string_view::npos || text.find(';') != marker + 1) return std::nullopt;
  const std::string_view stamp = text.substr(marker + kBlockedMarker.size());
  if (stamp.size() < kBanStampShape.size()) return std::nullopt;
  for (std::size_t i = 0; i < kBanStampShape.size(); ++i) {
    const bool fits = kBanStampShape[i] == '0' ? IsDigitAscii(stamp[i]) : stamp[i] == kBanStampShape[i];
    if (!fits) return std::nullopt;
  }
  const std::string_view after = stamp.substr(kBanStampShape.size());
  if (after.substr(0, kProgramBanMarker.size()) != kProgramBanMarker) return std::nullopt;
  const std::string_view reason = after.substr(kProgramBanMarker.size());
  if (!reason.empty() && reason.substr(0, kReasonOpening.size()) != kReasonOpening) {
    return std::nullopt;
  }
  auto field = [&stamp](std::size_t at, std::size_t width) {
    return static_cast<int>(ParseLeadingInt(stamp.substr(at, width)));
  };
  const DateFields date{field(6, 4), field(3, 2), field(0, 2), field(14, 2), field(17, 2), field(20, 2)};
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31 || date.hour > 23 ||
      date.minute > 59 || date.second > 59) {
    return std::nullopt;
  }
  return MakeTimeValue(static_cast<int>(date.year), date.month, date.day, date.hour, date.minute,
                       date.second);
}

// A line that never expires ends the search at once; a program ban that
// lists the request lets it go on, since a later line may list the request
// for longer, or for good.
BlockListAnswer IsListed(std::string_view address, const std::string& blockListPath,
                         bool wildcard, const EnvironmentList* environment,
                         const BanClock& clock) {
  if (blockListPath.empty()) return BlockListAnswer();
  const RequestToList request{address, wildcard, environment};
  if (std::optional<BlockListAnswer> indexed = LookUpInIndex(blockListPath, request, clock)) {
    return *indexed;
  }
  BlockListTally tally(clock);
  const bool damaged = ScanListLines(blockListPath, [&](std::string_view line) {
                         return ListsRequest(line, request) && tally.Count(ProgramBanStart(line));
                       }).damaged;
  return tally.Answer(damaged);
}

std::string BlockedAddressLine(std::string_view bannedAddress, const BanReason& reason,
                               TimeValue now) {
  // One reading of the clock for both the date and the time, so a line
  // written at midnight cannot pair one day's date with the next day's time.
  std::string line =
      Format("%s ; Blocked on %s", bannedAddress, FormatTime(kBlockedDateFormat, now));
  line += Format(" at %s", FormatTime(kBlockedTimeFormat, now));
  line += kProgramBanMarker;
  const std::string opening = Format("%s%s \"", kReasonOpening, reason.kind);
  if (!reason.kind.empty() && line.size() + opening.size() + 1 < kMaxBanLine) {
    // A keyword may be of any script: the reason is cut between characters.
    std::string found(PrefixOfBytes(reason.found, kMaxBanLine - line.size() - opening.size() - 1,
                                    CutAt::kCharacter));
    std::replace_if(found.begin(), found.end(), IsUnsafeInBanLine, '?');
    line += opening + found + "\"";
  }
  return line + "\r\n";
}

bool AppendBlockedAddress(const std::string& blockListPath, std::string_view address,
                          const BanReason& reason, const BanClock& clock) {
  if (address.empty()) return false;
  if (IsLoopbackAddress(address)) return true;
  const std::string line = BlockedAddressLine(BannedAddressText(address), reason, clock.now);
  if (HoldsEndedBans(blockListPath, clock) && RewriteWithoutEndedBans(blockListPath, line, clock)) {
    return true;
  }
  // The whole line goes to the file in one append, so lines that concurrent
  // requests add never mix.
  return AppendToReplaceableFile(blockListPath, line) == 1;
}

std::string WithoutEndedBans(std::string_view list, const BanClock& clock) {
  std::string kept;
  kept.reserve(list.size());
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t lineFeed = list.find('\n', at);
    const std::size_t end = lineFeed == std::string_view::npos ? list.size() : lineFeed + 1;
    const std::string_view physical = list.substr(at, end - at);
    const std::optional<TimeValue> banEnd = ProgramBanEnd(LineAsRead(physical), clock.banDays);
    if (!banEnd || *banEnd > clock.now) kept += physical;
    at = end;
  }
  return kept;
}

std::optional<std::string_view> KeywordOfLine(std::string_view line) {
  if (line.empty()) return std::nullopt;
  for (std::string_view prefix : kKeywordCommentPrefixes) {
    if (StartsWithNoCase(line, prefix)) return std::nullopt;
  }
  // Quotes let a phrase keep spaces at its ends: the line " spam " in double
  // quotes is the word with a space on each side.
  std::string_view keyword = TrimLeft(TrimRight(Trim(line), "\""), "\"");
  if (keyword.empty()) return std::nullopt;
  return keyword;
}

KeywordAnswer FindKeyword(const std::string& keywordPath, std::string_view text) {
  KeywordAnswer answer;
  if (text.empty()) return answer;
  // The message is folded to lower case once; each keyword is folded as it is
  // read, and the test is then a substring search with a look at the bytes
  // beside each place found. A long keyword list thus costs one fast scan of
  // the message per keyword.
  const std::string foldedText = ToLowerText(text);
  answer.damaged = ScanListLines(keywordPath, [&](std::string_view line) {
                     std::optional<std::string_view> keyword = KeywordOfLine(line);
                     if (!keyword || !FoldedTextContains(foldedText, PatternOf(*keyword))) {
                       return false;
                     }
                     answer.keyword = std::string(*keyword);
                     return true;
                   }).damaged;
  return answer;
}

bool ContainsKeyword(std::string_view text, std::string_view keyword) {
  if (text.empty() || keyword.empty()) return false;
  return FoldedTextContains(ToLowerText(text), PatternOf(keyword));
}

ListTextCheck CheckListText(std::string_view posted) {
  ListTextCheck check;
  check.text.reserve(posted.size());
  int lineNumber = 1;
  std::size_t lineLength = 0;  // bytes of the line so far, its CRs left out
  for (std::size_t i = 0; i <= posted.size(); ++i) {
    const bool atEnd = i == posted.size();
    const char c = atEnd ? '\n' : posted[i];
    const bool loneCarriageReturn = c == '\r' && (i + 1 == posted.size() || posted[i + 1] != '\n');
    if (c != '\n' && !loneCarriageReturn) {
      if (c != '\r') ++lineLength;
      check.text += c;
      continue;
    }
    if (lineLength > kMaxEditedListLine) {
      check.text.clear();
      check.message = Format(kOverlongLineFormat, lineNumber, kMaxEditedListLine);
      return check;
    }
    if (!atEnd) check.text += loneCarriageReturn ? "\r\n" : "\n";
    ++lineNumber;
    lineLength = 0;
  }
  check.accepted = true;
  return check;
}

bool SaveTextFile(const std::string& path, std::string_view data, bool replace) {
  if (path.empty()) return false;
  if (!replace) return AppendToFile(path, data) == 1;
  // A list is replaced by writing the new content to a temporary file beside
  // it and renaming that over the old file. A request checking the list at
  // that moment reads either the old list or the new one, never a half-written
  // one, and a write that fails (a full disk) leaves the old list as it was:
  // an administrator saving a 10 MB block list must not leave visitors with a
  // truncated one. The save waits for a ban that is writing the list anew
  // (which would otherwise put back the list it read before the save), and
  // bans appended meanwhile wait for the save and land in the new list.
  FileRewriteLock appendsWait(path);
  return ReplaceFileAtomically(path, data);
}

}  // namespace vellumo
