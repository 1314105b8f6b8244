// Writes a post ledger as a busy day leaves it, for timing a post against
// it (scripts/bench-scale.sh). Not a test: scripts build it against the
// program's library.
//
//   make_ledger program-folder posts [window-seconds]
//
// The posts are spread evenly over the day before now, each from a sender
// of its own: every third from an IPv6 host of a /48 of its own, the others
// from IPv4 addresses in 172.16.0.0/12. Each leaves its form's line, and the posts of
// the last window (600 seconds by default, PostWindowMinutes 10) their
// senders' lines too, as the ledger keeps them. The ledger's key comes from
// the folder's site secret, which is made when missing.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "access/post_ledger.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "support/crypto.h"
#include "support/random.h"
#include "support/site_secret.h"
#include "text/text.h"

namespace {

using namespace vellumo;

std::string HexGroup(long value) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string group;
  for (int shift = 12; shift >= 0; shift -= 4) group += kDigits[(value >> shift) & 0xF];
  return group;
}

std::string SenderAddress(long n) {
  if (n % 3 == 0) return "2001:" + HexGroup(0x1000 + (n >> 16 & 0xFFF)) + ":" + HexGroup(n & 0xFFFF) + "::1";
  return "172." + std::to_string(16 + n / 65536 % 16) + "." + std::to_string(n / 256 % 256) +
         "." + std::to_string(n % 256);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_ledger program-folder posts [window-seconds]\n");
    return 2;
  }
  const std::string program = WithTrailingSeparator(argv[1]);
  const long posts = std::atol(argv[2]);
  const long window = argc > 3 ? std::atol(argv[3]) : 600;
  const std::optional<std::string> secret =
      LoadSiteSecret(program + std::string(kSiteSecretFileName));
  if (!secret || posts <= 0) return 1;
  const std::string key = LedgerKeyOf(*secret);
  const std::string folder = program + std::string(kPostLedgerFolderName) + "/";
  if (MakePrivateDirectory(folder.substr(0, folder.size() - 1)) < 0) return 1;

  const std::int64_t now = std::time(nullptr);
  std::map<std::string, std::vector<FormLine>> forms;
  std::map<std::string, std::vector<SenderLine>> senders;
  for (long n = 0; n < posts; ++n) {
    const std::int64_t at = now - 1 - static_cast<std::int64_t>(86000.0 * n / posts);
    const std::string nonce = HexEncode(Digest(std::to_string(n), 16));
    forms[FormFilePath(folder, nonce)].push_back(
        FormLine{at, nonce, "Family", static_cast<int>(n + 1), nonce.substr(0, 16)});
    if (at <= now - window) continue;
    for (const SenderKey& sender : SenderKeysOf(SenderAddress(n))) {
      const std::string name = SenderName(key, sender.text);
      senders[SenderFilePath(folder, name)].push_back(SenderLine{at, name});
    }
  }
  for (const auto& [path, lines] : forms) {
    if (ReplaceLockedFile(path, FormLinesText(lines, now - kPostLedgerKeepSeconds)) !=
        WriteFailure::kNone) {
      return 1;
    }
  }
  for (const auto& [path, lines] : senders) {
    if (ReplaceLockedFile(path, SenderLinesText(lines, now - window)) != WriteFailure::kNone) {
      return 1;
    }
  }
  std::printf("%ld form lines in %zu files, %zu sender files\n", posts, forms.size(),
              senders.size());
  return 0;
}
