#include <gtest/gtest.h>

#include <string>

#include "support/name_uuid.h"

namespace vellumo {
namespace {

// The UUID is the first 16 bytes of the BLAKE2b digest (16 bytes long) of
// the namespace's bytes and the name, with the version (8) and the variant
// (10xx) in their places; another name or namespace gives another one. The expected URN was worked out apart from the
// program (Python's hashlib.blake2b, digest_size=16).
TEST(NameBasedUuid, Version8OfTheDigest) {
  const std::string name = "https://example.org/cgi-bin/Vellumo?book=Family";
  const std::string urn = UuidUrn(NameBasedUuid(kUrlNamespace, name));
  EXPECT_EQ(urn, "urn:uuid:6382d755-8556-8eea-aba8-7ef9f38f8480");
  EXPECT_NE(UuidUrn(NameBasedUuid(kUrlNamespace, name + "2")), urn);
  Uuid other = kUrlNamespace;
  other[0] ^= 1;
  EXPECT_NE(UuidUrn(NameBasedUuid(other, name)), urn);
}

TEST(NameBasedUuid, UrnForm) {
  Uuid uuid{};
  for (std::size_t n = 0; n < 16; ++n) uuid[n] = static_cast<std::uint8_t>(n * 17);
  EXPECT_EQ(UuidUrn(uuid), "urn:uuid:00112233-4455-6677-8899-aabbccddeeff");
}

}  // namespace
}  // namespace vellumo
