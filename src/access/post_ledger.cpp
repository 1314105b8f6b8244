#include "access/post_ledger.h"

#include <algorithm>

#include "access/address_match.h"
#include "text/split.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kLockSuffix = ".lock";
constexpr std::size_t kLineFields = 6;
// No field the program writes is longer; a longer one is not a ledger line.
constexpr std::size_t kMaxFieldLength = 128;
// Ten digits reach past the year 2286.
constexpr std::size_t kMaxNumberDigits = 12;

bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > kMaxNumberDigits) return false;
  return std::all_of(text.begin(), text.end(), IsDigitAscii);
}

std::optional<LedgerLine> ParseLine(std::string_view line) {
  const std::vector<std::string_view> fields = SplitAtAny(line, " ");
  if (fields.size() != kLineFields) return std::nullopt;
  for (std::string_view field : fields) {
    if (field.size() > kMaxFieldLength) return std::nullopt;
  }
  if (!IsDigits(fields[0]) || !IsDigits(fields[4])) return std::nullopt;
  LedgerLine parsed;
  parsed.time = ParseLeadingInt(fields[0]);
  parsed.nonce = std::string(fields[1]);
  parsed.address = std::string(fields[2]);
  parsed.book = std::string(fields[3]);
  parsed.number = ClampInt(ParseLeadingInt(fields[4]), 0, 2147483647);
  parsed.identity = std::string(fields[5]);
  return parsed;
}

}  // namespace

std::string PostAddressKey(std::string_view clientAddress) {
  std::string key = BannedAddressText(clientAddress);
  for (char& c : key) {
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') c = '?';
  }
  return key.empty() ? std::string("?") : key;
}

std::vector<LedgerLine> ParseLedger(std::string_view text) {
  std::vector<LedgerLine> lines;
  for (std::string_view line : SplitAtAny(text, "\r\n")) {
    if (std::optional<LedgerLine> parsed = ParseLine(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::string LedgerText(const std::vector<LedgerLine>& lines, std::int64_t now) {
  std::string text;
  for (const LedgerLine& line : lines) {
    if (line.time <= now - kPostLedgerKeepSeconds) continue;
    const std::string written = std::to_string(line.time) + ' ' + line.nonce + ' ' +
                                line.address + ' ' + line.book + ' ' +
                                std::to_string(line.number) + ' ' + line.identity;
    // A line that would not read back (an empty or spaced field) is left out
    // rather than let it shift the fields of the file.
    if (ParseLine(written)) text += written + "\n";
  }
  return text;
}

std::optional<LedgerLine> FindNonce(const std::vector<LedgerLine>& lines, std::string_view nonce) {
  for (const LedgerLine& line : lines) {
    if (line.nonce == nonce) return line;
  }
  return std::nullopt;
}

std::optional<std::int64_t> NextPostAllowedAt(const std::vector<LedgerLine>& lines,
                                              std::string_view address, std::int64_t now,
                                              int limit, std::int64_t windowSeconds) {
  if (limit <= 0 || windowSeconds <= 0) return std::nullopt;
  std::vector<std::int64_t> times;
  for (const LedgerLine& line : lines) {
    if (line.address == address && line.time > now - windowSeconds) times.push_back(line.time);
  }
  const std::size_t allowed = static_cast<std::size_t>(limit);
  if (times.size() < allowed) return std::nullopt;
  // One more fits once all but limit - 1 of them have left the window.
  std::sort(times.begin(), times.end());
  return times[times.size() - allowed] + windowSeconds;
}

PostLedger::PostLedger(std::string ledgerPath) : path_(std::move(ledgerPath)) {
  lock_ = std::make_unique<ExclusiveFileLock>(path_ + std::string(kLockSuffix));
  if (!lock_->held()) return;
  FileContent content;
  const int read = ReadFileContent(path_, content);
  if (read < 0) return;
  if (read == 1) lines_ = ParseLedger(content.bytes);
  held_ = true;
}

bool PostLedger::Record(const LedgerLine& line, std::int64_t now) {
  if (!held_) return false;
  lines_.push_back(line);
  // Made first for this user alone: the replacement keeps the file's mode.
  if (!FileExists(path_)) CreateFileOnce(path_, "");
  // The ledger is not worth a flush to disk: a power cut that lost the last
  // lines would only let a form be sent once more, or a signer post again
  // sooner, on that day.
  return ReplaceFile(path_, LedgerText(lines_, now), Durability::kWriteBack) == WriteFailure::kNone;
}

}  // namespace vellumo
