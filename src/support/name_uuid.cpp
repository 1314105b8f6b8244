// SHA-1 as FIPS 180-4 describes it, for names only: nothing here protects a
// secret, so its weakness against made-up collisions costs nothing but an
// identifier that someone took pains to share with another entry.
#include "support/name_uuid.h"

#include <string>

namespace vellumo {
namespace {

constexpr std::size_t kBlockSize = 64;
constexpr std::array<std::uint32_t, 5> kInitialState = {0x67452301, 0xEFCDAB89, 0x98BADCFE,
                                                        0x10325476, 0xC3D2E1F0};

constexpr std::uint32_t RotateLeft(std::uint32_t value, int bits) {
  return (value << bits) | (value >> (32 - bits));
}

void Compress(std::array<std::uint32_t, 5>& state, const std::uint8_t* block) {
  std::array<std::uint32_t, 80> words{};
  for (std::size_t n = 0; n < 16; ++n) {
    words[n] = static_cast<std::uint32_t>(block[4 * n]) << 24 |
               static_cast<std::uint32_t>(block[4 * n + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * n + 2]) << 8 |
               static_cast<std::uint32_t>(block[4 * n + 3]);
  }
  for (std::size_t n = 16; n < 80; ++n) {
    words[n] = RotateLeft(words[n - 3] ^ words[n - 8] ^ words[n - 14] ^ words[n - 16], 1);
  }
  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
  for (std::size_t n = 0; n < 80; ++n) {
    std::uint32_t mixed;
    std::uint32_t constant;
    if (n < 20) {
      mixed = (b & c) | (~b & d);
      constant = 0x5A827999;
    } else if (n < 40) {
      mixed = b ^ c ^ d;
      constant = 0x6ED9EBA1;
    } else if (n < 60) {
      mixed = (b & c) | (b & d) | (c & d);
      constant = 0x8F1BBCDC;
    } else {
      mixed = b ^ c ^ d;
      constant = 0xCA62C1D6;
    }
    const std::uint32_t next = RotateLeft(a, 5) + mixed + e + constant + words[n];
    e = d;
    d = c;
    c = RotateLeft(b, 30);
    b = a;
    a = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
}

}  // namespace

Sha1Digest Sha1(std::string_view bytes) {
  std::array<std::uint32_t, 5> state = kInitialState;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t whole = bytes.size() - bytes.size() % kBlockSize;
  for (std::size_t at = 0; at < whole; at += kBlockSize) Compress(state, data + at);

  // The tail, the bit 1, zeros, and the length in bits as 8 bytes, big-endian.
  std::array<std::uint8_t, 2 * kBlockSize> tail{};
  const std::size_t left = bytes.size() - whole;
  for (std::size_t n = 0; n < left; ++n) tail[n] = data[whole + n];
  tail[left] = 0x80;
  const std::size_t tailSize = left + 1 + 8 <= kBlockSize ? kBlockSize : 2 * kBlockSize;
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
  for (std::size_t n = 0; n < 8; ++n) {
    tail[tailSize - 1 - n] = static_cast<std::uint8_t>(bits >> (8 * n));
  }
  for (std::size_t at = 0; at < tailSize; at += kBlockSize) Compress(state, tail.data() + at);

  Sha1Digest digest{};
  for (std::size_t n = 0; n < digest.size(); ++n) {
    digest[n] = static_cast<std::uint8_t>(state[n / 4] >> (24 - 8 * (n % 4)));
  }
  return digest;
}

// The digest's first 16 bytes with the version (5) and the variant (RFC 4122)
// written into their bits.
Uuid NameBasedUuid(const Uuid& nameSpace, std::string_view name) {
  std::string input(nameSpace.begin(), nameSpace.end());
  input.append(name);
  const Sha1Digest digest = Sha1(input);
  Uuid uuid{};
  for (std::size_t n = 0; n < uuid.size(); ++n) uuid[n] = digest[n];
  uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x50);
  uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
  return uuid;
}

std::string UuidUrn(const Uuid& uuid) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text = "urn:uuid:";
  for (std::size_t n = 0; n < uuid.size(); ++n) {
    if (n == 4 || n == 6 || n == 8 || n == 10) text.push_back('-');
    text.push_back(kDigits[uuid[n] >> 4]);
    text.push_back(kDigits[uuid[n] & 0x0F]);
  }
  return text;
}

}  // namespace vellumo
