#pragma once
// The few cryptographic services the program needs, all from libsodium:
// random bytes from the kernel, HMAC-SHA-256, and a comparison of secrets
// that takes the same time whatever they hold. Nothing here is of the
// program's own making.
#include <string>
#include <string_view>

namespace vellumo {

constexpr std::size_t kHmacSize = 32;

// count bytes from the kernel's random source; empty when the library could
// not be started, which callers must treat as a failure.
std::string RandomBytes(std::size_t count);

// The HMAC-SHA-256 of the message under the key, as 32 raw bytes; empty
// when the library could not be started.
std::string HmacSha256(std::string_view key, std::string_view message);

// A short digest of the bytes (BLAKE2b), size bytes long (16 to 64): a name
// for a piece of data that changes whenever any of its bytes does.
std::string Digest(std::string_view bytes, std::size_t size);

// Whether the two texts are equal, compared in a time that does not depend
// on where they first differ.
bool EqualSecrets(std::string_view a, std::string_view b);

}  // namespace vellumo
