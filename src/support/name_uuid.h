#pragma once
// Identifiers that are the same every time they are made from the same name,
// written as "urn:uuid:" IRIs. The feed gives each entry one made from the
// record's own bytes, so an entry keeps its identifier when older entries are
// deleted and the records renumbered, and the book's feed one made from its
// address.
//
// They are name-based UUIDs of version 8 (RFC 9562): the first 16 bytes of
// the BLAKE2b digest of the namespace and the name (support/crypto.h), with
// the version and variant bits set, as RFC 9562 shows a name-based UUID made
// with a hash other than SHA-1. The digest comes from libsodium, as every
// digest the program makes.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo {

using Uuid = std::array<std::uint8_t, 16>;

// The namespace that RFC 4122 gives for names that are URLs.
constexpr Uuid kUrlNamespace = {0x6b, 0xa7, 0xb8, 0x11, 0x9d, 0xad, 0x11, 0xd1,
                                0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};

// The version 8 UUID of the name in the namespace.
Uuid NameBasedUuid(const Uuid& nameSpace, std::string_view name);

// "urn:uuid:" followed by the UUID in its usual lower-case form
// (8-4-4-4-12 hexadecimal digits).
std::string UuidUrn(const Uuid& uuid);

}  // namespace vellumo
