#include <gtest/gtest.h>

#include <string>

#include "support/name_uuid.h"

namespace vellumo {
namespace {

std::string Hex(const Sha1Digest& digest) {
  constexpr const char* kDigits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

// The published test vectors, and lengths on both sides of the point where the
// length no longer fits in the last block.
TEST(Sha1, KnownDigests) {
  EXPECT_EQ(Hex(Sha1("")), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Hex(Sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Hex(Sha1(std::string(1000, 'a'))), "291e9a6c66994949b57ba5e650361e98fc36b1ba");
}

// Python's uuid.uuid5(uuid.NAMESPACE_URL, ...) gives the same.
TEST(NameBasedUuid, Version5OfAUrl) {
  EXPECT_EQ(
      UuidUrn(NameBasedUuid(kUrlNamespace, "https://example.org/cgi-bin/Vellumo?book=Family")),
      "urn:uuid:11499271-1acf-5e3f-93d0-4f6e7dc8a0f6");
}

}  // namespace
}  // namespace vellumo
