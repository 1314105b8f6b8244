/*
 * Signs and checks the one-use approve and reject links of held entries, and keeps the ledger of
 * links already used. Each token goes through the form-token functions with a key that LinkKey
 * draws from the site secret and a purpose that names the decision, the book and the entry.
 * UsedLinks takes the ledger's lock when it is built, then reads and parses the file. A caller
 * checks held(), looks the nonce up with FindUsedLink on lines(), then calls Record, which
 * rewrites the file with only the lines still live.
 */
#include "support/moderation_link.h"

#include <algorithm>
#include <array>

#include "support/crypto.h"
#include "support/random.h"
#include "text/split.h"
#include "text/text.h"

namespace vellumo {
namespace {

struct DecisionName {
  Decision decision;
  std::string_view word;
};
// DecisionOf and DecisionWord both read this table, so a word added here is both accepted and
// written.
constexpr std::array<DecisionName, 2> kDecisionNames = {{
    {Decision::kApprove, "approve"},
    {Decision::kReject, "reject"},
}};

// What the link key is drawn from the site secret with: links and forms
// never share a key.
constexpr std::string_view kLinkKeyLabel = "Vellumo decision links";
constexpr std::string_view kLockSuffix = ".lock";
// A ledger line holds time, nonce, decision, book and identity, in that order.
constexpr std::size_t kLineFields = 5;
constexpr std::size_t kMaxFieldLength = 128;
constexpr std::size_t kMaxNumberDigits = 12;

// An empty secret gives an empty key instead of an HMAC of the label.
std::string LinkKey(std::string_view secret) {
  if (secret.empty()) return std::string();
  return HmacSha256(secret, kLinkKeyLabel);
}

// Approving entry "42" of book "main" gives "decide:approve:main:42", so a token signed for one
// target fails for any other decision, book or entry.
std::string Purpose(const DecisionTarget& target) {
  return "decide:" + std::string(DecisionWord(target.decision)) + ":" + target.book + ":" +
         target.identity;
}

std::optional<UsedLink> ParseLine(std::string_view line) {
  const std::vector<std::string_view> fields = SplitAtAny(line, " ");
  if (fields.size() != kLineFields) return std::nullopt;
  for (std::string_view field : fields) {
    if (field.empty() || field.size() > kMaxFieldLength) return std::nullopt;
  }
  const std::string_view time = fields[0];
  // Twelve digits at most keep the parsed time well within std::int64_t.
  if (time.size() > kMaxNumberDigits || !std::all_of(time.begin(), time.end(), IsDigitAscii)) {
    return std::nullopt;
  }
  return UsedLink{ParseLeadingInt(time), std::string(fields[1]), std::string(fields[2]),
                  std::string(fields[3]), std::string(fields[4])};
}

}  // namespace

std::optional<Decision> DecisionOf(std::string_view word) {
  for (const DecisionName& row : kDecisionNames) {
    if (EqualsNoCase(word, row.word)) return row.decision;
  }
  return std::nullopt;
}

std::string_view DecisionWord(Decision decision) {
  for (const DecisionName& row : kDecisionNames) {
    if (row.decision == decision) return row.word;
  }
  // A Decision outside the table reads as the first row, "approve".
  return kDecisionNames.front().word;
}

std::string MakeDecisionToken(std::string_view secret, const DecisionTarget& target,
                              std::int64_t now, std::string_view nonce) {
  return MakeFormToken(LinkKey(secret), Purpose(target), now, nonce);
}

std::string IssueDecisionToken(std::string_view secret, const DecisionTarget& target,
                               std::int64_t now) {
  return IssueFormToken(LinkKey(secret), Purpose(target), now);
}

TokenCheck CheckDecisionToken(std::string_view secret, const DecisionTarget& target,
                              std::string_view token, std::int64_t now, TokenParts* parts) {
  return CheckFormToken(LinkKey(secret), Purpose(target), token, now, kDecisionLinkMaxAge, 0,
                        parts);
}

// For example "book=main&admin&decide=reject&entry=42&link=" followed by the token.
std::string DecisionQuery(const DecisionTarget& target, std::string_view token) {
  return "book=" + target.book + "&admin&decide=" + std::string(DecisionWord(target.decision)) +
         "&entry=" + target.identity + "&link=" + std::string(token);
}

std::vector<UsedLink> ParseUsedLinks(std::string_view text) {
  std::vector<UsedLink> lines;
  // Splitting at either character reads both CRLF and LF files; a blank or misshapen line is
  // dropped without notice.
  for (std::string_view line : SplitAtAny(text, "\r\n")) {
    if (std::optional<UsedLink> parsed = ParseLine(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::string UsedLinksText(const std::vector<UsedLink>& lines, std::int64_t now) {
  std::string text;
  for (const UsedLink& line : lines) {
    // With now at 1,000,000 and a maximum age of 604,800, a line whose time is 395,200 or less is
    // dropped.
    if (line.time <= now - kDecisionLinkMaxAge) continue;
    const std::string written = std::to_string(line.time) + ' ' + line.nonce + ' ' +
                                line.decision + ' ' + line.book + ' ' + line.identity;
    // A line that would not read back is left out rather than shift the
    // fields of the file.
    if (ParseLine(written)) text += written + "\n";
  }
  return text;
}

std::optional<UsedLink> FindUsedLink(const std::vector<UsedLink>& lines, std::string_view nonce) {
  for (const UsedLink& line : lines) {
    if (line.nonce == nonce) return line;
  }
  return std::nullopt;
}

// held_ becomes true only when the lock is held and the read does not fail. A read result of 1
// fills lines_; any other non-negative result leaves lines_ empty but still counts as held.
UsedLinks::UsedLinks(std::string ledgerPath) : path_(std::move(ledgerPath)) {
  lock_ = std::make_unique<ExclusiveFileLock>(path_ + std::string(kLockSuffix));
  if (!lock_->held()) return;
  FileContent content;
  const int read = ReadFileContent(path_, content);
  if (read < 0) return;
  if (read == 1) lines_ = ParseUsedLinks(content.bytes);
  held_ = true;
}

// Made first for this user alone, like the post ledger.
bool UsedLinks::Record(const UsedLink& line, std::int64_t now) {
  if (!held_) return false;
  // The line joins lines_ before pruning, so a line already older than the maximum age is not
  // written. lines_ keeps it even when the write fails.
  lines_.push_back(line);
  if (!FileExists(path_)) CreateFileOnce(path_, "");
  return ReplaceFile(path_, UsedLinksText(lines_, now)) == WriteFailure::kNone;
}

}  // namespace vellumo
