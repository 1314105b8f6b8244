#include "access/post_ledger.h"

#include <algorithm>
#include <array>

#include "support/address_match.h"
#include "platform/directory.h"
#include "support/crypto.h"
#include "support/random.h"
#include "text/split.h"
#include "text/text.h"

namespace vellumo {
namespace {

// What the ledger's key is drawn from the site secret with.
constexpr std::string_view kLedgerKeyLabel = "Vellumo post ledger";
constexpr std::size_t kSenderNameBytes = 16;

constexpr char kFormFilePrefix = 'n';
constexpr char kSenderFilePrefix = 's';
constexpr char kLockFilePrefix = 'l';
// Hex digits of a nonce or a sender name that pick its file, and of a
// file's name that pick its lock.
constexpr std::size_t kFormFileDigits = 3;
constexpr std::size_t kSenderFileDigits = 3;
constexpr std::size_t kLockDigits = 2;

constexpr std::size_t kFormFields = 5;
constexpr std::size_t kSenderFields = 2;
// Ten digits reach past the year 2286.
constexpr std::size_t kMaxNumberDigits = 12;
// No nonce, identity or sender name the program writes is longer.
constexpr std::size_t kMaxHexField = 64;

// The IPv6 sender keys: the /64 one host may take, and the /56 and /48 a
// site is given, each with its budget as a multiple of PostLimit.
struct Ipv6SenderLevel {
  int prefixLength;
  int share;
};
constexpr std::array<Ipv6SenderLevel, 3> kIpv6SenderLevels = {
    {{64, 1}, {56, 4}, {48, kWidestSenderShare}}};

bool IsDigits(std::string_view text) {
  if (text.empty() || text.size() > kMaxNumberDigits) return false;
  return std::all_of(text.begin(), text.end(), IsDigitAscii);
}

bool IsHexField(std::string_view text) {
  if (text.empty() || text.size() > kMaxHexField) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return IsDigitAscii(c) || (c >= 'A' && c <= 'F');
  });
}

// A book's name is letters and digits; the ledger takes it at any length
// the program accepts.
bool IsBookName(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsAlnumAscii);
}

std::optional<FormLine> ParseFormLine(std::string_view line) {
  const std::vector<std::string_view> fields = SplitAtAny(line, " ");
  if (fields.size() != kFormFields || !IsDigits(fields[0]) || !IsHexField(fields[1]) ||
      !IsBookName(fields[2]) || !IsDigits(fields[3]) || !IsHexField(fields[4])) {
    return std::nullopt;
  }
  return FormLine{ParseLeadingInt(fields[0]), std::string(fields[1]), std::string(fields[2]),
                  static_cast<int>(ClampInt(ParseLeadingInt(fields[3]), 0, 2147483647)),
                  std::string(fields[4])};
}

std::optional<SenderLine> ParseSenderLine(std::string_view line) {
  const std::vector<std::string_view> fields = SplitAtAny(line, " ");
  if (fields.size() != kSenderFields || !IsDigits(fields[0]) || !IsHexField(fields[1])) {
    return std::nullopt;
  }
  return SenderLine{ParseLeadingInt(fields[0]), std::string(fields[1])};
}

std::string FormLineText(const FormLine& line) {
  return std::to_string(line.time) + ' ' + line.nonce + ' ' + line.book + ' ' +
         std::to_string(line.number) + ' ' + line.identity;
}

std::string SenderLineText(const SenderLine& line) {
  return std::to_string(line.time) + ' ' + line.sender;
}

// The file's name: its prefix and the first digits of the name it is for.
// A name too short for them (no name the program makes) gives "0"s.
std::string FileNameFor(char prefix, std::string_view name, std::size_t digits) {
  std::string fileName(1, prefix);
  fileName += name.substr(0, digits);
  fileName.resize(1 + digits, '0');
  return fileName;
}

// A file's text; 0 when it is missing (no lines), -1 when it cannot be read.
int ReadLedgerFile(const std::string& path, std::string& text) {
  FileContent content;
  const int read = ReadFileContent(path, content);
  text = read == 1 ? std::move(content.bytes) : std::string();
  return read;
}

// Writes the text as the file, or removes the file when nothing is left.
bool WriteLedgerFile(const std::string& path, const std::string& text) {
  if (text.empty()) return DeleteFile(path) || !FileExists(path);
  return ReplaceLockedFile(path, text) == WriteFailure::kNone;
}

// The folder is made at the first post; the single ledger file of earlier
// versions, which named addresses, goes then.
bool EnsureFolder(const std::string& folder) {
  const std::string directory(TrimRight(folder, "/"));
  const int made = MakePrivateDirectory(directory);
  if (made < 0) return false;
  if (made == 1) {
    const std::string beside =
        directory.substr(0, directory.size() - FileNameOf(directory).size());
    DeleteFile(beside + std::string(kOldPostLedgerFileName));
    DeleteFile(beside + std::string(kOldPostLedgerFileName) + ".lock");
  }
  return true;
}

// Rewrites one ledger file under its lock with the lines that pass the
// filter and are kept after keepAfter. 1: changed; 0: nothing to change or
// no file; -1: it could not be read or written.
template <class Line, class Keep>
int RewriteLedgerFile(const std::string& folder, const std::string& path, std::int64_t keepAfter,
                      std::vector<Line> (*parse)(std::string_view),
                      std::string (*print)(const std::vector<Line>&, std::int64_t), Keep&& keep) {
  if (!FileExists(path)) return 0;
  ExclusiveFileLock lock(LedgerLockPath(folder, path));
  std::string text;
  if (!lock.held() || ReadLedgerFile(path, text) < 0) return -1;
  std::vector<Line> lines = parse(text);
  lines.erase(std::remove_if(lines.begin(), lines.end(), [&](const Line& line) { return !keep(line); }),
              lines.end());
  const std::string kept = print(lines, keepAfter);
  if (kept == text) return 0;
  return WriteLedgerFile(path, kept) ? 1 : -1;
}

}  // namespace

// Locks taken in the order of their paths, each at most once.
struct PostLedger::Locks {
  std::vector<std::unique_ptr<ExclusiveFileLock>> held;

  bool Take(std::vector<std::string> paths) {
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    for (const std::string& path : paths) {
      held.push_back(std::make_unique<ExclusiveFileLock>(path));
      if (!held.back()->held()) return false;
    }
    return true;
  }
};

std::vector<SenderKey> SenderKeysOf(std::string_view clientAddress) {
  std::vector<SenderKey> keys;
  for (const Ipv6SenderLevel& level : kIpv6SenderLevels) {
    if (std::optional<std::string> network = Ipv6NetworkOf(clientAddress, level.prefixLength)) {
      keys.push_back(SenderKey{*network, level.share});
    }
  }
  if (keys.empty()) keys.push_back(SenderKey{BannedAddressText(clientAddress), 1});
  return keys;
}

std::string LedgerKeyOf(std::string_view secret) {
  if (secret.empty()) return std::string();
  return HmacSha256(secret, kLedgerKeyLabel);
}

std::string SenderName(std::string_view ledgerKey, std::string_view keyText) {
  const std::string mac = HmacSha256(ledgerKey, keyText);
  return HexEncode(std::string_view(mac).substr(0, kSenderNameBytes));
}

std::vector<FormLine> ParseFormLines(std::string_view text) {
  std::vector<FormLine> lines;
  for (std::string_view line : SplitAtAny(text, "\r\n")) {
    if (std::optional<FormLine> parsed = ParseFormLine(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

std::vector<SenderLine> ParseSenderLines(std::string_view text) {
  std::vector<SenderLine> lines;
  for (std::string_view line : SplitAtAny(text, "\r\n")) {
    if (std::optional<SenderLine> parsed = ParseSenderLine(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

// A line that would not read back (an empty or spaced field) is left out
// rather than let it shift the fields of the file.
std::string FormLinesText(const std::vector<FormLine>& lines, std::int64_t keepAfter) {
  std::string text;
  for (const FormLine& line : lines) {
    if (line.time <= keepAfter) continue;
    const std::string written = FormLineText(line);
    if (ParseFormLine(written)) text += written + "\n";
  }
  return text;
}

std::string SenderLinesText(const std::vector<SenderLine>& lines, std::int64_t keepAfter) {
  std::string text;
  for (const SenderLine& line : lines) {
    if (line.time <= keepAfter) continue;
    const std::string written = SenderLineText(line);
    if (ParseSenderLine(written)) text += written + "\n";
  }
  return text;
}

std::optional<std::int64_t> NextPostAllowedAt(const std::vector<SenderLine>& lines,
                                              std::string_view sender, std::int64_t now,
                                              int limit, std::int64_t windowSeconds) {
  if (limit <= 0 || windowSeconds <= 0) return std::nullopt;
  std::vector<std::int64_t> times;
  for (const SenderLine& line : lines) {
    if (line.sender == sender && line.time > now - windowSeconds) times.push_back(line.time);
  }
  const std::size_t allowed = static_cast<std::size_t>(limit);
  if (times.size() < allowed) return std::nullopt;
  // One more fits once all but limit - 1 of them have left the window.
  std::sort(times.begin(), times.end());
  return times[times.size() - allowed] + windowSeconds;
}

std::string FormFilePath(const std::string& folder, std::string_view nonce) {
  return folder + FileNameFor(kFormFilePrefix, nonce, kFormFileDigits);
}

std::string SenderFilePath(const std::string& folder, std::string_view sender) {
  return folder + FileNameFor(kSenderFilePrefix, sender, kSenderFileDigits);
}

std::string LedgerLockPath(const std::string& folder, std::string_view filePath) {
  return folder + FileNameFor(kLockFilePrefix, FileNameOf(filePath).substr(1), kLockDigits);
}

PostLedger::PostLedger(const std::string& folder, std::string_view ledgerKey,
                       std::string_view nonce, std::string_view clientAddress)
    : nonce_(nonce), formPath_(FormFilePath(folder, nonce)), locks_(std::make_unique<Locks>()) {
  std::vector<std::string> lockPaths = {LedgerLockPath(folder, formPath_)};
  for (const SenderKey& key : SenderKeysOf(clientAddress)) {
    const std::string name = SenderName(ledgerKey, key.text);
    const std::string path = SenderFilePath(folder, name);
    senders_.push_back(Sender{name, key.share, path});
    const auto known = [&path](const SenderFile& file) { return file.path == path; };
    if (std::none_of(senderFiles_.begin(), senderFiles_.end(), known)) {
      senderFiles_.push_back(SenderFile{path, {}});
      lockPaths.push_back(LedgerLockPath(folder, path));
    }
  }
  if (ledgerKey.empty() || !EnsureFolder(folder) || !locks_->Take(lockPaths)) return;
  std::string text;
  if (ReadLedgerFile(formPath_, text) < 0) return;
  formLines_ = ParseFormLines(text);
  for (SenderFile& file : senderFiles_) {
    if (ReadLedgerFile(file.path, text) < 0) return;
    file.lines = ParseSenderLines(text);
  }
  held_ = true;
}

PostLedger::~PostLedger() = default;

std::optional<FormLine> PostLedger::FormSentBefore() const {
  for (const FormLine& line : formLines_) {
    if (line.nonce == nonce_) return line;
  }
  return std::nullopt;
}

std::optional<std::int64_t> PostLedger::NextPostAllowedAt(std::int64_t now, int limit,
                                                          std::int64_t windowSeconds) const {
  std::optional<std::int64_t> latest;
  for (const Sender& sender : senders_) {
    for (const SenderFile& file : senderFiles_) {
      if (file.path != sender.path) continue;
      const std::optional<std::int64_t> at = vellumo::NextPostAllowedAt(
          file.lines, sender.name, now, limit * sender.share, windowSeconds);
      if (at) latest = std::max(*at, latest.value_or(*at));
    }
  }
  return latest;
}

bool PostLedger::Record(const FormLine& line, std::int64_t now, std::int64_t windowSeconds) {
  if (!held_) return false;
  formLines_.push_back(line);
  bool written = WriteLedgerFile(formPath_, FormLinesText(formLines_, now - kPostLedgerKeepSeconds));
  if (windowSeconds <= 0) return written;
  for (SenderFile& file : senderFiles_) {
    for (const Sender& sender : senders_) {
      if (sender.path == file.path) file.lines.push_back(SenderLine{now, sender.name});
    }
    written = WriteLedgerFile(file.path, SenderLinesText(file.lines, now - windowSeconds)) && written;
  }
  return written;
}

void TidyPostLedger(const std::string& folder, std::string_view nonce, std::int64_t now,
                    std::int64_t windowSeconds) {
  const std::string_view later = nonce.substr(std::min(nonce.size(), kFormFileDigits));
  const auto always = [](const auto&) { return true; };
  RewriteLedgerFile(folder, FormFilePath(folder, later), now - kPostLedgerKeepSeconds,
                    ParseFormLines, FormLinesText, always);
  const std::string_view further = later.substr(std::min(later.size(), kSenderFileDigits));
  RewriteLedgerFile(folder, SenderFilePath(folder, further), now - std::max<std::int64_t>(windowSeconds, 0),
                    ParseSenderLines, SenderLinesText, always);
}

namespace {

// The names of the address's keys, and the distinct files that hold them.
struct SendersOf {
  std::vector<std::string> names;
  std::vector<std::string> paths;
};

SendersOf SendersOfAddress(const std::string& folder, std::string_view ledgerKey,
                           std::string_view clientAddress) {
  SendersOf senders;
  for (const SenderKey& key : SenderKeysOf(clientAddress)) {
    senders.names.push_back(SenderName(ledgerKey, key.text));
    senders.paths.push_back(SenderFilePath(folder, senders.names.back()));
  }
  std::sort(senders.paths.begin(), senders.paths.end());
  senders.paths.erase(std::unique(senders.paths.begin(), senders.paths.end()), senders.paths.end());
  return senders;
}

bool NamesOneOf(const SenderLine& line, const std::vector<std::string>& names) {
  return std::find(names.begin(), names.end(), line.sender) != names.end();
}

}  // namespace

int SenderLinesOf(const std::string& folder, std::string_view ledgerKey,
                  std::string_view clientAddress) {
  if (ledgerKey.empty()) return 0;
  const SendersOf senders = SendersOfAddress(folder, ledgerKey, clientAddress);
  int count = 0;
  for (const std::string& path : senders.paths) {
    std::string text;
    ReadLedgerFile(path, text);
    for (const SenderLine& line : ParseSenderLines(text)) count += NamesOneOf(line, senders.names);
  }
  return count;
}

// Lines of any age go that name the address; the others stay as they are,
// whatever their age (the next post's tidying is for that).
bool EraseSenderLines(const std::string& folder, std::string_view ledgerKey,
                      std::string_view clientAddress) {
  if (ledgerKey.empty()) return true;
  const SendersOf senders = SendersOfAddress(folder, ledgerKey, clientAddress);
  bool erased = true;
  for (const std::string& path : senders.paths) {
    const int rewritten = RewriteLedgerFile(
        folder, path, 0, ParseSenderLines, SenderLinesText,
        [&senders](const SenderLine& line) { return !NamesOneOf(line, senders.names); });
    erased = erased && rewritten >= 0;
  }
  return erased;
}

}  // namespace vellumo
