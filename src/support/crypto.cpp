/*
 * Wraps libsodium behind plain strings. Each function first asks SodiumReady, which runs
 * sodium_init once per process through a function-local static. When that start failed, the
 * function returns an empty string, so callers see failure as emptiness rather than as an error.
 * All results are raw bytes held in std::string.
 */
#include "support/crypto.h"

#include <sodium.h>

namespace vellumo {
namespace {

// sodium_init picks the fastest code for the machine and opens the random
// source; it may be called any number of times.
bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

}  // namespace

std::string RandomBytes(std::size_t count) {
  if (!SodiumReady()) return std::string();
  std::string bytes(count, '\0');
  // A count of zero gives an empty string even when the library started, so only a non-zero
  // request can tell failure from success by size.
  if (count > 0) randombytes_buf(bytes.data(), count);
  return bytes;
}

std::string HmacSha256(std::string_view key, std::string_view message) {
  if (!SodiumReady()) return std::string();
  std::string mac(kHmacSize, '\0');
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, reinterpret_cast<unsigned char*>(mac.data()));
  return mac;
}

std::string Digest(std::string_view bytes, std::size_t size) {
  // A size outside libsodium's BLAKE2b range gives an empty string rather than a shorter digest.
  // No key is passed, so the digest is unkeyed.
  if (!SodiumReady() || size < crypto_generichash_BYTES_MIN || size > crypto_generichash_BYTES_MAX) {
    return std::string();
  }
  std::string digest(size, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(digest.data()), size,
                     reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
  return digest;
}

bool EqualSecrets(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Lengths are compared openly above; only the contents go through sodium_memcmp.
  if (a.empty()) return true;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace vellumo
