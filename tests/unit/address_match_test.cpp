#include "support/address_match.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellumo {
namespace {

struct TextCase {
  const char* text;
  bool expected;
};

struct PairCase {
  const char* pattern;
  const char* address;
  bool expected;
};

TEST(AddressMatch, ValidateAddressStrict) {
  const TextCase cases[] = {
      {"", true},
      {"192.168.1.20", true},
      {"1.2", true},
      {"1.2.3.", true},
      {"1.2.3.999", true},          // the octet after the last dot is not tested
      {"1.2.3.400", true},
      {"1.2.300.4", false},
      {"1.2.3.4.5", false},         // a fourth dot
      {"1..2.3", false},            // an empty octet before a dot
      {".1.2.3", false},
      {"1.2.3.1000", false},        // a fourth digit
      {"1.2.3.*", false},
      {"::1", false},
      {"10.0.0.1a", false},
      {"100.100.100.1005", false},  // fourth digit
      {"1.2.3.4 ", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ValidateAddress(c.text, false), c.expected) << c.text;
}

TEST(AddressMatch, ValidateAddressLenient) {
  const TextCase cases[] = {
      {"1.2.300.4", true},  // no 255 test
      {"10.*.*.*", true},
      {"10.0.0.1?", true},
      {"1..2", false},
      {"1.2.3.4.5", false},
      {"1.2.3.1000", false},
      {"host.example", false},  // letters stay invalid, see ValidateAddress
      {"::ffff:1.2.3.4", false},
      {"1.2.3.4/8", false},
      {"1.2.3.4*?1234567", false},  // 16 characters but four digits
      {"1.2.3.4*?*?*?*?*", true},   // 16 characters
      {"1.2.3.4*?*?*?*?*?", false}, // 17 characters
  };
  for (const TextCase& c : cases) EXPECT_EQ(ValidateAddress(c.text, true), c.expected) << c.text;
}

TEST(AddressMatch, ParseAddress) {
  const struct {
    const char* text;
    std::uint32_t expected;
  } cases[] = {
      {"1.2.3.4", 0x01020304u},
      {"192.168.44.1", 0xC0A82C01u},
      {"255.255.255.255", 0xFFFFFFFFu},
      {"1.2.3.", 0x01020300u},        // octets that never came count as 0
      {"1..3.4", 0x01000304u},
      {"1.2.3", 0u},                  // not three dots
      {"1.2.3.4.5", 0u},
      {"", 0u},
      {"1.2.3.256", 0u},              // over 255
      {"10.*.*.*", 0x0A000000u},      // other characters are skipped
      {"1.2.3.4 5", 0u},              // a space ends an octet: five octets
      {"100.100.100.100", 0x64646464u},  // the fifteenth character still counts
      {"100.100.100.1009", 0x64646464u}, // beyond fifteen characters nothing is read
  };
  for (const auto& c : cases) EXPECT_EQ(ParseAddress(c.text), c.expected) << c.text;
}

TEST(AddressMatch, MatchCidr) {
  const PairCase cases[] = {
      {"192.168.0.0/16", "192.168.44.1", true},
      {"192.168.0.0/16", "192.169.44.1", false},
      {"192.168.0.0/0", "192.168.44.1", false},
      {"192.168.0.0/33", "192.168.44.1", false},
      {"192.168.0.0 / 16", "192.168.44.1", true},  // spaces around the network text
      {" \t192.168.0.0\t/\t16", "192.168.44.1", true},
      {"10.0.0.0/8x", "10.200.1.1", true},         // the length stops at the first non-digit
      {"10.0.0.0/8", "11.0.0.1", false},
      {"10.0.0.0/x", "10.0.0.1", false},
      {"10.1.2.3/32", "10.1.2.3", true},
      {"10.1.2.3/32", "10.1.2.4", false},
      {"128.0.0.0/1", "200.1.1.1", true},
      {"128.0.0.0/1", "127.1.1.1", false},
      {"10.*.*.*/8", "10.9.9.9", true},            // lenient: wildcards are skipped
      {"1.2.3.4567/8", "1.2.3.4", false},          // network text invalid
      {"host.name/8", "0.0.0.1", false},
      {"10.0.0.0/8", "10.0.0.1x", false},          // address invalid even leniently
      {"10.0.0.0/8", "10.300.0.1", false},         // valid leniently, but it reads as 0.0.0.0
      {"100.100.100.100 /24", "100.100.100.7", true},   // spaces before the '/' go
      // Network texts of all fifteen characters.
      {"203.113.100.128/25", "203.113.100.200", true},
      {"203.113.100.128/25", "203.113.100.127", false},
      {"192.168.100.200/32", "192.168.100.200", true},
      {"192.168.100.200/32", "192.168.100.201", false},
      {"192.168.100.200/0", "192.168.100.200", false},
      {"192.168.100.200/33", "192.168.100.200", false},
      {"  192.168.100.200\t/ 24", "192.168.100.9", true},
      {"1.2.3.4*?*?*?*?*?/8", "1.2.3.4", false},   // seventeen characters: no address text
      {"10.0.0.0", "10.0.0.1", false},             // no '/'
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(MatchCidr(c.pattern, c.address), c.expected) << c.pattern << " / " << c.address;
  }
}

TEST(AddressMatch, MatchOctetWindow) {
  const PairCase cases[] = {
      // Without '*': same length, '?' standing for one digit.
      {"1??", "100", true}, {"1??", "199", true}, {"1??", "99", false}, {"1??", "200", false},
      {"?", "0", true}, {"?", "9", true}, {"?", "10", false},
      {"1?", "15", true}, {"1?", "1", false}, {"1?", "150", false},
      {"12", "123", false}, {"23", "123", false},
      // Trailing '*': the octet begins with the characters before it.
      {"1*", "1", true}, {"1*", "10", true}, {"1*", "199", true}, {"1*", "200", false},
      {"2*", "2", true}, {"2*", "25", true}, {"2*", "250", true}, {"2*", "12", false},
      {"2?*", "20", true}, {"2?*", "255", true}, {"2?*", "2", false}, {"2?*", "30", false},
      {"2*99", "2", true},  // characters after the '*' are ignored
      {"123*", "123", true}, {"1234*", "123", false},
      // Leading '*': the octet ends with the one or two characters after it.
      {"*5", "5", true}, {"*5", "15", true}, {"*5", "255", true}, {"*5", "150", false},
      {"*?5", "15", true}, {"*?5", "105", true}, {"*?5", "5", false},
      {"*7", "207", true}, {"*", "9", true},
      {"*5*", "5", false}, {"*5*", "55", false},  // a second '*' never matches
      {"*123", "123", false},                     // more than two characters after '*'
      // Lengths.
      {"", "1", false}, {"1", "", false}, {"123456", "1", false}, {"1", "123456", false},
      {"0/8", "8", false}, {"0/8", "0", false},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(MatchOctet(c.pattern, c.address), c.expected) << c.pattern << " / " << c.address;
  }
}

TEST(AddressMatch, MatchPattern) {
  const PairCase cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1", "127.0.0.10", false},
      {"127.0", "127.0.5.9", true},
      {"*", "1.2.3.4", true},
      {"*", "1.2.3", false},                // the address must have four parts
      {"192.168.*", "192.168.0.1", true},
      {"192.168.*", "192.169.0.1", false},
      {"192.*.1.20", "192.7.1.20", true},
      {"10.0.0.1?", "10.0.0.15", true},
      {"10.0.0.1?", "10.0.0.1", false},
      {"10.0.0.1?", "10.0.0.150", false},
      {"10.0.0.*7", "10.0.0.7", true},
      {"10.0.0.*7", "10.0.0.17", true},
      {"10.0.0.*7", "10.0.0.207", true},
      {"10.0.0.2*", "10.0.0.2", true},
      {"10.0.0.2*", "10.0.0.25", true},
      {"10.0.0.2*", "10.0.0.250", true},
      {"10.0.0.2*", "10.0.0.12", false},
      {"10.0..1", "10.0.1.99", true},       // a run of dots is one separator
      {"10.0..1", "10.0.0.1", false},
      {"..10.0.", "10.0.3.4", true},
      {"...", "1.2.3.4", false},            // no part
      {"", "1.2.3.4", false},
      {"1.2.3.4.5", "1.2.3.4", false},      // more than four parts
      {"1.2.3.4", "1.2..3.4", true},        // the address is split the same way
      {"a.b.c.d", "A.B.C.D", true},         // equal texts ignoring case
      {"192.168.1.1??", "192.168.1.123", true},
      {"192.168.1?*", "192.168.15.3", true},
      {"192.168.1?*", "192.168.1.3", false},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(MatchPattern(c.pattern, c.address), c.expected) << c.pattern << " / " << c.address;
  }
}

TEST(AddressMatch, ValidateFilterList) {
  const TextCase cases[] = {
      {"127.0.0.1", true},
      {"1.2.3.4 127.0.0.1", true},
      {"127.0.0.1 10.1.1.1000", false},     // the last token decides
      {"10.1.1.1000 127.0.0.1", true},
      {"127.0.0.1 1.2.3.4.5", true},        // more than four parts: verdict unchanged
      {"1.2.3.4.5", false},
      {"\t127.0.0.1  \t", true},
      {"", false},
      {" \t ", false},
      {"...", false},
      {"10.0.0.0/8", true},                 // valid, though it covers nobody
      // IPv6 addresses and prefixes.
      {"::1", true},
      {"2001:db8::/32", true},
      {"::/0", true},
      {"::ffff:127.0.0.1", true},
      {"127.0.0.1 2001:db8::1", true},
      {"127.0.0.1 fe80::1%eth0", false},  // the last token decides
      {"fe80::1%eth0 127.0.0.1", true},
      {"1::2::3", false},
      {"2001:db8::/129", false},
      {"2001:db8::/", false},
      {"2001:db8::*", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(ValidateFilterList(c.text), c.expected) << c.text;

  std::string longest(255, ' ');
  longest.replace(0, 9, "127.0.0.1");
  EXPECT_TRUE(ValidateFilterList(longest));
  EXPECT_FALSE(ValidateFilterList(longest + " "));
}

TEST(AddressMatch, MatchFilterList) {
  const PairCase cases[] = {
      {"1.2.3.4 127.0.0.1", "127.0.0.1", true},
      {"1.2.3.4\t127.0.0.1", "127.0.0.2", false},
      {"127.0.0.1 10.1.1.1000", "127.0.0.1", false},
      {"10.1.1.1000 127.0.0.1", "127.0.0.1", true},
      {"10.0.0.0/8", "10.1.2.3", false},    // filters have no network form
      {"1.2.3.*", "1.2.3.400", true},       // the last octet is not tested against 255
      {"1.2.*", "1.2.300.4", false},        // an invalid client address
      {"*", "1.2.3", false},
      {"", "1.2.3.4", false},
      {"1.2.3.4", "", false},
      // IPv6 clients and patterns.
      // The loopback address in all its forms.
      {"127.0.0.1", "::1", true},
      {"127.0.0.1", "0:0::1", true},
      {"127.0.0.1", "::ffff:127.0.0.1", true},
      {"::1", "127.0.0.1", true},
      {"::1", "::ffff:127.0.0.1", true},
      {"127.*", "::1", true},
      {"127.0.0.1", "::2", false},
      {"127.0.0.1", "::1%lo", false},
      // Exact addresses, compared as bytes.
      {"2001:db8::1", "2001:DB8:0:0::1", true},
      {"2001:0db8:0000::0001", "2001:db8::1", true},
      {"2001:db8::1", "2001:db8::2", false},
      {"1.2.3.4 2001:db8::1", "2001:db8::1", true},
      {"2001:db8::1 1.2.3.4", "1.2.3.4", true},
      // Prefixes and their boundaries.
      {"2001:db8::/32", "2001:db8:ffff::1", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"2001:db8:1:2::/64", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
      {"2001:db8:1:2::/64", "2001:db8:1:3::", false},
      {"2001:db8:1:2::/64", "2001:db8:1:1:ffff:ffff:ffff:ffff", false},
      {"2001:db8::1/128", "2001:db8::1", true},
      {"2001:db8::1/128", "2001:db8::2", false},
      {"2001:db8::/127", "2001:db8::1", true},
      {"2001:db8::/127", "2001:db8::2", false},
      {"8000::/1", "ffff::1", true},
      {"8000::/1", "7fff::1", false},
      {"::/0", "2001:db8::1", true},
      {"::/0", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", true},
      {"::/0", "10.1.2.3", false},          // an IPv4 client is no IPv6 address
      {"::/0", "::ffff:10.1.2.3", false},
      // Mapped addresses are their IPv4 addresses.
      {"10.1.2.3", "::ffff:10.1.2.3", true},
      {"10.1.2.*", "::ffff:10.1.2.3", true},
      {"::ffff:10.1.2.3", "10.1.2.3", true},
      {"::ffff:10.0.0.0/104", "10.1.2.3", true},
      {"::ffff:10.0.0.0/104", "11.1.2.3", false},
      // Wildcards and leading octets are IPv4 only; invalid texts cover nobody.
      {"10.1.2.3", "2001:db8::1", false},
      {"*", "2001:db8::1", false},
      {"2001", "2001:db8::1", false},
      {"fe80::1", "fe80::1%eth0", false},
      {"fe80::1%eth0", "fe80::1", false},
      {"2001:db8::/x", "2001:db8::1", false},
      {"2001:db8::/64x", "2001:db8::1", false},
      {"2001:db8::/1280", "2001:db8::1", false},
      {"1::2::3", "1::2", false},
      {"2001:db8::1", "2001:db8::1/128", false},
      {"2001:db8::1", "1::2::3", false},
  };
  for (const PairCase& c : cases) {
    EXPECT_EQ(MatchFilterList(c.pattern, c.address), c.expected) << c.pattern << " / " << c.address;
  }

  std::string full(256, ' ');
  full.replace(0, 1, "*");
  EXPECT_TRUE(MatchFilterList(full.substr(0, 255), "1.2.3.4"));
  EXPECT_FALSE(MatchFilterList(full, "1.2.3.4"));
}

TEST(AddressMatch, MatchBlockEntry) {
  const struct {
    const char* entry;
    const char* address;
    bool wildcard;
    bool expected;
  } cases[] = {
      {"10.0.0.12", "10.0.0.1", false, true},  // the entry begins with the address
      {"10.0.0.1", "10.0.0.12", false, false},
      {"10.0.0.*", "10.0.0.1", false, false},
      {"10.0.0.1", "10.0.0.1", false, true},
      {"10.0.0.12", "10.0.0.1", true, false},
      {"10.0.0.*", "10.0.0.1", true, true},
      {"192.168.0.0/16", "192.168.44.1", true, true},
      {"192.168.0.0/16", "192.168.44.1", false, false},
      {"192.168.0.0 / 16", "192.168.44.1", true, true},
      {"192.168.0.0/0", "192.168.44.1", true, false},
      {"192.168.0.0/33", "192.168.44.1", true, false},
      {"1.2.3.*", "1.2.3.999", true, true},   // not validated first
      {"203.113.100.128/25", "203.113.100.200", true, true},
      {"192.168.100.200/32", "192.168.100.200", true, true},
      // IPv6 entries and clients.
      {"2001:db8::/32", "2001:db8::5", true, true},
      {"2001:db8::/32", "2001:db8::5", false, true},  // prefixes whatever the flag
      {" 2001:db8:: / 32", "2001:db8::5", true, true},
      {"2001:db8::1", "2001:0db8::0001", true, true},
      {"2001:db8::1", "2001:0db8::0001", false, true},
      {"2001:db8::12", "2001:db8::1", false, false},  // no beginning of a text
      {"2001:db8::1", "2001:db8::12", false, false},
      {"2001:db8::/0", "ffff::1", true, true},
      {"2001:db8::/129", "2001:db8::1", true, false},
      {"2001:db8::1%eth0", "2001:db8::1", true, false},
      {"2001:db8::1", "2001:db8::1%eth0", true, false},
      {"10.1.2.3", "::ffff:10.1.2.3", true, true},
      {"10.1.2.3", "::ffff:10.1.2.3", false, true},
      {"10.1.2.0/24", "::ffff:10.1.2.3", true, true},
      {"10.1.*", "::ffff:10.1.2.3", true, true},
      {"::ffff:10.1.2.3", "10.1.2.3", true, true},
      {"::/0", "2001:db8::1", true, true},
      {"::/0", "10.1.2.3", true, false},
      {"10.*", "2001:db8::1", true, false},
      {"*", "2001:db8::1", true, false},
      {"127.0.0.1", "::1", true, true},
      {"2001:db8::/32", "10.1.2.3", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchBlockEntry(c.entry, c.address, c.wildcard), c.expected)
        << c.entry << " / " << c.address << " / " << c.wildcard;
  }
}

// A client whose proxy header could not be read is "unknown": no filter
// pattern, wildcard or prefix ever admits it and it is not the loopback
// address, while a ban of it, written as it is, holds in both block-list
// modes.
TEST(AddressMatch, TheUnknownClient) {
  for (const char* filter : {"*", "*.*.*.*", "u*", "::/0", "::ffff:0:0/96", "127.0.0.1 ::1"}) {
    EXPECT_FALSE(MatchFilterList(filter, "unknown")) << filter;
  }
  EXPECT_FALSE(IsLoopbackAddress("unknown"));
  EXPECT_EQ(BannedAddressText("unknown"), "unknown");
  EXPECT_TRUE(MatchBlockEntry("unknown", "unknown", false));
  EXPECT_TRUE(MatchBlockEntry("unknown", "unknown", true));
  EXPECT_FALSE(MatchBlockEntry("*", "unknown", true));
  EXPECT_FALSE(MatchBlockEntry("203.0.113.7", "unknown", true));
}

const Ipv6Bytes kLoopbackBytes = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const Ipv6Bytes kDocumentationOne = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

TEST(AddressMatch, ParseIpv6) {
  const struct {
    std::string text;
    std::optional<Ipv6Bytes> bytes;  // for the valid ones that the case names
    bool valid;
  } cases[] = {
      {"::1", kLoopbackBytes, true},
      {"0:0:0:0:0:0:0:1", kLoopbackBytes, true},
      {"0000:0000:0000:0000:0000:0000:0000:0001", kLoopbackBytes, true},
      {"2001:db8::1", kDocumentationOne, true},
      {"2001:DB8:0::0:1", kDocumentationOne, true},
      {"::ffff:127.0.0.1", std::nullopt, true},
      {"::", std::nullopt, true},
      {"1:2:3:4:5:6:7:8", std::nullopt, true},
      {"1:2:3:4:5:6:1.2.3.4", std::nullopt, true},
      {"fe80::1", std::nullopt, true},
      {"fe80::1%eth0", std::nullopt, false},  // zone index
      {"fe80::1%1", std::nullopt, false},
      {"1:2:3:4:5:6:7:8:9", std::nullopt, false},  // too many groups
      {"1:2:3:4:5:6:7", std::nullopt, false},      // too few, and no "::"
      {"1::2::3", std::nullopt, false},
      {"12345::1", std::nullopt, false},           // five digits
      {"2001:db8::g", std::nullopt, false},
      {":::1", std::nullopt, false},
      {":1", std::nullopt, false},
      {"", std::nullopt, false},
      {"1.2.3.4", std::nullopt, false},            // no ':': no IPv6 text
      {"2001:db8::/32", std::nullopt, false},
      {" ::1", std::nullopt, false},
      {"::ffff:1.2.3.256", std::nullopt, false},
      {"::1" + std::string(50, '0'), std::nullopt, false},
      {std::string("::1\0:2", 6), std::nullopt, false},
  };
  for (const auto& c : cases) {
    const std::optional<Ipv6Bytes> bytes = ParseIpv6(c.text);
    EXPECT_EQ(bytes.has_value(), c.valid) << c.text;
    if (c.bytes) {
      EXPECT_EQ(bytes, c.bytes) << c.text;
    }
  }
}

TEST(AddressMatch, CanonicalIpv6) {
  const struct {
    const char* text;
    const char* canonical;
  } cases[] = {
      {"2001:0DB8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},
      {"2001:db8:0:1:1:1:1:1", "2001:db8:0:1:1:1:1:1"},  // one zero group stays
      {"2001:0:0:1:0:0:0:1", "2001:0:0:1::1"},           // the longest run
      {"2001:db8:0:0:1:0:0:1", "2001:db8::1:0:0:1"},     // the first of two equal runs
      {"::", "::"},
      {"::1", "::1"},
      {"1::", "1::"},
      {"2001:db8:85a3:1::", "2001:db8:85a3:1::"},
      {"fe80:0:0:0:200:f8ff:fe21:67cf", "fe80::200:f8ff:fe21:67cf"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7:8"},
      {"abcd:ef01:2345:6789:abcd:ef01:2345:6789", "abcd:ef01:2345:6789:abcd:ef01:2345:6789"},
  };
  for (const auto& c : cases) {
    const std::optional<Ipv6Bytes> bytes = ParseIpv6(c.text);
    ASSERT_TRUE(bytes) << c.text;
    EXPECT_EQ(CanonicalIpv6(*bytes), c.canonical) << c.text;
  }
}

TEST(AddressMatch, IsLoopbackAddress) {
  const TextCase cases[] = {
      {"127.0.0.1", true},
      {"::1", true},
      {"0:0:0:0:0:0:0:1", true},
      {"::ffff:127.0.0.1", true},
      {"::FFFF:7f00:1", true},
      {"127.0.0.2", false},
      {"::2", false},
      {"::ffff:127.0.0.2", false},
      {"::127.0.0.1", false},  // not the mapped form
      {"::1%lo", false},
      {"", false},
  };
  for (const TextCase& c : cases) EXPECT_EQ(IsLoopbackAddress(c.text), c.expected) << c.text;
}

TEST(AddressMatch, BannedAddressText) {
  const struct {
    const char* address;
    const char* banned;
  } cases[] = {
      {"2001:db8:85a3:1:2:3:4:5", "2001:db8:85a3:1::/64"},
      {"2001:DB8::1", "2001:db8::/64"},
      {"2001:db8:0:1::1", "2001:db8:0:1::/64"},
      {"fe80::200:f8ff:fe21:67cf", "fe80::/64"},
      {"1:2:3:4:5:6:7:8", "1:2:3:4::/64"},
      {"::2", "::/64"},
      {"::ffff:10.1.2.3", "10.1.2.3"},
      {"10.1.2.3", "10.1.2.3"},
      {"fe80::1%eth0", "fe80::1%eth0"},  // no address: written as it came
  };
  for (const auto& c : cases) EXPECT_EQ(BannedAddressText(c.address), c.banned) << c.address;
  // The ban covers its /64 and nothing beside it.
  const std::string entry = BannedAddressText("2001:db8:85a3:1:2:3:4:5");
  EXPECT_TRUE(MatchBlockEntry(entry, "2001:db8:85a3:1:ffff::", true));
  EXPECT_FALSE(MatchBlockEntry(entry, "2001:db8:85a3:2::1", true));
}

TEST(AddressMatch, NetworkOfAddress) {
  const struct {
    const char* address;
    const char* network;
  } cases[] = {
      {"203.0.113.9", "203.0.113.0/24"},
      {"::ffff:203.0.113.9", "203.0.113.0/24"},
      {"2001:db8:85a3:1:2:3:4:5", "2001:db8:85a3::/48"},
      {"2001:DB8::1", "2001:db8::/48"},
      {"fe80::1%eth0", "fe80::1%eth0"},  // no address: kept as it came
  };
  for (const auto& c : cases) EXPECT_EQ(NetworkOfAddress(c.address), c.network) << c.address;
}

// Prefixes that do not end at a group's or a byte's edge keep exactly their
// bits; mapped addresses and other texts have no IPv6 network.
TEST(AddressMatch, Ipv6NetworkOf) {
  const struct {
    const char* address;
    int length;
    std::optional<std::string> network;
  } cases[] = {
      {"2001:db8:85a3:12ff:2:3:4:5", 64, "2001:db8:85a3:12ff::/64"},
      {"2001:db8:85a3:12ff:2:3:4:5", 56, "2001:db8:85a3:1200::/56"},
      {"2001:db8:85a3:12ff:2:3:4:5", 52, "2001:db8:85a3:1000::/52"},
      {"2001:db8:85a3:12ff:2:3:4:5", 48, "2001:db8:85a3::/48"},
      {"2001:db8:85a3:12ff:2:3:4:5", 128, "2001:db8:85a3:12ff:2:3:4:5/128"},
      {"2001:db8::1", 0, "::/0"},
      {"::ffff:10.1.2.3", 64, std::nullopt},
      {"10.1.2.3", 64, std::nullopt},
      {"2001:db8::1", 129, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ipv6NetworkOf(c.address, c.length), c.network) << c.address << "/" << c.length;
  }
}

// A form is signed for the /24 or /64 its client is in; the loopback
// address is one client in each of its forms.
TEST(AddressMatch, FormNetworkOf) {
  const struct {
    const char* address;
    const char* network;
  } cases[] = {
      {"203.0.113.9", "203.0.113.0/24"},
      {"::ffff:203.0.113.9", "203.0.113.0/24"},
      {"2001:db8:85a3:1:2:3:4:5", "2001:db8:85a3:1::/64"},
      {"127.0.0.1", "127.0.0.0/24"},
      {"::1", "127.0.0.0/24"},
      {"::ffff:127.0.0.1", "127.0.0.0/24"},
      {"odd text", "odd text"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormNetworkOf(c.address), c.network) << c.address;
}

TEST(AddressMatch, IsClientAddress) {
  for (const char* text : {"192.0.2.1", "0.0.0.0", "255.255.255.255", "::1", "2001:DB8::1",
                           "::ffff:192.0.2.1", "2001:db8:85a3:0:0:8a2e:370:7334"}) {
    EXPECT_TRUE(IsClientAddress(text)) << text;
  }
  // Patterns, ports, brackets, names and the texts that only look like the
  // tail of a mapped address are none.
  for (const char* text : {"", "unknown", "192.0.2", "192.0.2.256", "192.0.2.01", "192.0.2.*",
                           "192.0.2.1:80", "[::1]", "::1/128", "fe80::1%eth0", "abcd", "123",
                           " 192.0.2.1", "_hidden"}) {
    EXPECT_FALSE(IsClientAddress(text)) << text;
  }
}

// The form of an address that a field of 15 characters holds: the same
// address, or one that shows it was cut.
TEST(AddressMatch, ShortAddressText) {
  const struct {
    const char* address;
    const char* shortText;
  } cases[] = {
      {"203.0.113.200", "203.0.113.200"},
      {"2001:db8::1", "2001:db8::1"},
      {"2001:0db8:0000:0000:0000:0000:0000:0001", "2001:db8::1"},  // canonical fits
      {"2001:db8:85a3:0:0:8a2e:370:7334", "2001:db8:85a3.."},      // cut after a whole group
      {"2001:db8::8a2e:370:7334", "2001:db8.."},
      {"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff", "ffff:ffff.."},
      {"::1234:5678:9abc:def0:1234", "::1234:5678.."},
      {"::ffff:192.0.2.1", "192.0.2.1"},
      {"0000:0000:0000:0000:0000:ffff:255.255.255.255", "255.255.255.255"},
      {"fe80::1234:5678:9abc%eth0", "fe80::1234:56.."},  // no address: cut as text
  };
  for (const auto& c : cases) {
    const std::string shortText = ShortAddressText(c.address, 15);
    EXPECT_EQ(shortText, c.shortText) << c.address;
    EXPECT_LE(shortText.size(), 15u) << c.address;
  }
}

}  // namespace
}  // namespace vellumo
