#include <gtest/gtest.h>

#include <string>

#include "support/crypto.h"
#include "support/name_uuid.h"

namespace vellumo {
namespace {

// The UUID is the digest's first 16 bytes with the version (8) and the
// variant (10xx) in their places: the same name gives it again, another
// name or namespace another one.
TEST(NameBasedUuid, Version8OfTheDigest) {
  const std::string name = "https://example.org/cgi-bin/Vellumo?book=Family";
  const std::string urn = UuidUrn(NameBasedUuid(kUrlNamespace, name));
  ASSERT_EQ(urn.size(), 9u + 36u);
  EXPECT_EQ(urn.substr(0, 9), "urn:uuid:");
  EXPECT_EQ(urn[9 + 14], '8');
  EXPECT_NE(std::string("89ab").find(urn[9 + 19]), std::string::npos);

  std::string input(kUrlNamespace.begin(), kUrlNamespace.end());
  const std::string digest = Digest(input + name, 16);
  Uuid expected{};
  for (std::size_t n = 0; n < 16; ++n) expected[n] = static_cast<std::uint8_t>(digest[n]);
  expected[6] = static_cast<std::uint8_t>((expected[6] & 0x0F) | 0x80);
  expected[8] = static_cast<std::uint8_t>((expected[8] & 0x3F) | 0x80);
  EXPECT_EQ(urn, UuidUrn(expected));

  EXPECT_EQ(UuidUrn(NameBasedUuid(kUrlNamespace, name)), urn);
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
