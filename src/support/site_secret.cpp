#include "support/site_secret.h"

#include "platform/files.h"
#include "support/crypto.h"

namespace vellumo {

std::optional<std::string> LoadSiteSecret(const std::string& secretPath) {
  if (!FileExists(secretPath)) {
    const std::string fresh = RandomBytes(kSiteSecretSize);
    if (fresh.size() != kSiteSecretSize || !CreateFileOnce(secretPath, fresh)) return std::nullopt;
  }
  // Read back rather than use the fresh bytes: another request may have made
  // the file a moment earlier, and its secret is the one that counts.
  FileContent content;
  if (ReadFileContent(secretPath, content) != 1 || content.bytes.size() < kSiteSecretSize) {
    return std::nullopt;
  }
  return std::move(content.bytes);
}

}  // namespace vellumo
