/*
 * Derives a fixed UUID from a namespace UUID and a name by hashing the two together with Digest,
 * then writes it as a "urn:uuid:" string.
 */
#include "support/name_uuid.h"

#include <string>

#include "support/crypto.h"

namespace vellumo {

Uuid NameBasedUuid(const Uuid& nameSpace, std::string_view name) {
  std::string input(nameSpace.begin(), nameSpace.end());
  input.append(name);
  const std::string digest = Digest(input, 16);
  Uuid uuid{};
  // A digest shorter than 16 bytes leaves the remaining bytes zero.
  for (std::size_t n = 0; n < uuid.size() && n < digest.size(); ++n) {
    uuid[n] = static_cast<std::uint8_t>(digest[n]);
  }
  // Sets the high nibble of byte 6, the version, to 8, and the top two bits of byte 8 to binary
  // 10.
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x80);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string UuidUrn(const Uuid& uuid) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text = "urn:uuid:";
  for (std::size_t n = 0; n < uuid.size(); ++n) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping of lowercase hex digits.
    if (n == 4 || n == 6 || n == 8 || n == 10) text.push_back('-');
    text.push_back(kDigits[uuid[n] >> 4]);
    text.push_back(kDigits[uuid[n] & 0x0F]);
  }
  return text;
}

}  // namespace vellumo
