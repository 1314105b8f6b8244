#include "access/list_files.h"

#include <array>
#include <cstdio>

#include "access/address_match.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "settings/line_reader.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr int kListTabWidth = 1;
constexpr std::string_view kLocalMachine = "127.0.0.1";
constexpr std::string_view kBlockedDateFormat = "d/m/Y";
constexpr std::string_view kBlockedTimeFormat = "H:i:s";

// Keyword-list lines that begin with one of these, letter case ignored, are
// comments. The test looks at the line as read, before any trimming, so an
// indented '#' starts a keyword.
constexpr std::array<std::string_view, 3> kKeywordCommentPrefixes = {"#", ";", "REM "};

// Reads the list line by line and hands each line to visit until visit
// answers true; true when it did. A line is its text up to a NUL byte, as
// the list's text lines have always been read. A path that is empty or names
// no readable file gives false without a word.
template <class Visit>
bool ScanListLines(const std::string& path, Visit&& visit) {
  if (path.empty()) return false;
  FileHandle file = OpenFileForReading(path);
  if (!file) return false;
  std::string line;
  while (!std::feof(file.get()) && !std::ferror(file.get())) {
    fgetstr(line, static_cast<int>(kMaxLine), file.get(), kListTabWidth, true);
    if (visit(BoundedText(line, kMaxLine))) return true;
  }
  return false;
}

// An environment condition "name=value": the first '=' splits it and nothing
// is trimmed around it, so "HTTP_USER_AGENT = x" names a variable that
// carries a space. The whole value is compared, so a condition on one user
// agent does not catch its longer relatives.
bool EnvironmentConditionHolds(std::string_view entry) {
  std::size_t equals = entry.find('=');
  if (equals == std::string_view::npos) return false;
  std::optional<std::string> value = GetEnvironment(entry.substr(0, equals));
  return value && EqualsNoCase(*value, entry.substr(equals + 1));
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
                       bool environment) {
  if (MatchBlockEntry(entry, address, wildcard)) return true;
  return environment && EnvironmentConditionHolds(entry);
}

bool IsListed(std::string_view address, const std::string& blockListPath, bool wildcard,
              bool environment) {
  return ScanListLines(blockListPath, [&](std::string_view line) {
    std::optional<std::string_view> entry = BlockListEntry(line);
    return entry && EntryListsRequest(*entry, address, wildcard, environment);
  });
}

bool AppendBlockedAddress(const std::string& blockListPath, std::string_view address) {
  if (address.empty()) return false;
  if (EqualsNoCase(address, kLocalMachine)) return true;
  // One reading of the clock for both the date and the time, so a line
  // written at midnight cannot pair one day's date with the next day's time.
  const TimeValue now = CurrentTime();
  // The whole line goes to the file in one append, so lines that concurrent
  // requests add never mix.
  std::string line = Format("%s ; Blocked on %s", address, FormatTime(kBlockedDateFormat, now));
  line += Format(" at %s\r\n", FormatTime(kBlockedTimeFormat, now));
  return AppendToFile(blockListPath, line) == 1;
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

std::optional<std::string> FindKeyword(const std::string& keywordPath, std::string_view text) {
  if (text.empty()) return std::nullopt;
  // The message is folded to lower case once; each keyword is folded as it is
  // read, and the test is then a plain substring search. A long keyword list
  // thus costs one fast scan of the message per keyword.
  const std::string foldedText = ToLowerText(text);
  std::optional<std::string> found;
  ScanListLines(keywordPath, [&](std::string_view line) {
    std::optional<std::string_view> keyword = KeywordOfLine(line);
    if (!keyword || foldedText.find(ToLowerText(*keyword)) == std::string::npos) return false;
    found = std::string(*keyword);
    return true;
  });
  return found;
}

bool SaveTextFile(const std::string& path, std::string_view data, bool replace) {
  if (path.empty()) return false;
  if (!replace) return AppendToFile(path, data) == 1;
  // A list is replaced by writing the new content to a temporary file beside
  // it and renaming that over the old file. A request checking the list at
  // that moment reads either the old list or the new one, never a half-written
  // one, and a write that fails (a full disk) leaves the old list as it was:
  // an administrator saving a 10 MB block list must not leave visitors with a
  // truncated one.
  return ReplaceFileAtomically(path, data);
}

}  // namespace vellumo
