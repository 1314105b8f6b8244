/*
 * Pins down RandomSource's two generators and the helpers built on them. The Mersenne Twister and
 * the runtime linear congruential generator are checked against fixed output sequences.
 * RandomString, ScrambleBytes with UnscrambleBytes, TextSum and the hex coder are then checked
 * against those sequences or against exact bytes. A test that compares with drawn values reseeds
 * first, because each draw advances the state and the expected numbers assume a known place in the
 * sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "support/random.h"

namespace vellumo {
namespace {

// As an upper bound with 0 this spans all 32-bit values, so MtRandomRange returns each raw output
// unchanged.
constexpr std::uint32_t kAnyValue = 0xFFFFFFFFU;

TEST(MersenneTwister, MatchesThePublishedReferenceOutputs) {
  RandomSource random;
  random.MtSeed(5489);
  for (std::uint32_t want : {3499211612U, 581869302U, 3890346734U, 3586334585U, 545404204U}) {
    EXPECT_EQ(random.MtRandomRange(0, kAnyValue), want);
  }
  random.MtSeed(5489);
  std::uint32_t value = 0;
  // Only the last of 10000 outputs is kept, so this covers the state update over many regeneration
  // cycles, not only the first outputs.
  for (int i = 0; i < 10000; ++i) value = random.MtRandomRange(0, kAnyValue);
  EXPECT_EQ(value, 4123659995U);
}

TEST(MersenneTwister, RangeSwapsAndEqualBoundsDrawNothing) {
  RandomSource random;
  random.MtSeed(5489);
  EXPECT_EQ(random.MtRandomRange(5, 5), 5U);
  // Reversed bounds act as (0, 9): the raw output modulo the ten values of the span.
  EXPECT_EQ(random.MtRandomRange(9, 0), 3499211612U % 10);  // the first output: nothing was drawn for (5, 5)
  // A span of two values gives 100 plus the second raw output modulo 2.
  EXPECT_EQ(random.MtRandomRange(100, 101), 100 + 581869302U % 2);
}

TEST(RuntimeGenerator, IsTheClassicLinearCongruentialGenerator) {
  RandomSource random;
  random.RandSeed(1);
  // RandBelow(0) returns the raw output, so the sequence itself can be compared.
  for (int want : {16838, 5758, 10113, 17515, 31051}) EXPECT_EQ(random.RandBelow(0), want);

  random.RandSeed(1);
  EXPECT_EQ(random.RandRange(3, 3), 3);
  EXPECT_EQ(random.RandRange(9, 0), 16838 % 10);
  // The rule is low plus output modulo (high - low + 1): -5 + 5758 % 11 = -5 + 5 = 0. The next
  // line gives 10113 % 127 = 80.
  EXPECT_EQ(random.RandRange(-5, 5), -5 + 5758 % 11);
  EXPECT_EQ(random.RandBelow(127), 10113 % 127);
}

TEST(RandomString, EveryModeStaysInItsSet) {
  RandomSource random;
  struct Case {
    int mode;
    std::string allowed;
  };
  const std::string upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string lower = "abcdefghijklmnopqrstuvwxyz";
  const std::string digits = "0123456789";
  std::string printable;
  for (int c = 33; c <= 127; ++c) printable += static_cast<char>(c);
  // Mode 5, raw bytes, is tested separately. Mode 99 is not in the list and must give the
  // letters-and-digits set of mode 4. Modes 7 to 9 all draw only '0' and '1'.
  const Case cases[] = {
      {0, upper + lower},         {1, lower},         {2, upper},
      {3, digits},                {4, upper + lower + digits},
      {6, "0123456789ABCDEF"},    {7, "01"},          {8, "01"},
      {9, "01"},                  {10, "0123456789abcdef"},
      {11, printable},            {12, "0123456789ABCDEFabcdef"},
      {13, "01234567"},           {99, upper + lower + digits},
  };
  for (bool mt : {true, false}) {
    random.MtSeed(7);
    random.RandSeed(7);
    for (const Case& c : cases) {
      const std::string text = RandomString(random, 2000, c.mode, mt);
      ASSERT_EQ(text.size(), 2000u);
      EXPECT_EQ(text.find_first_not_of(c.allowed), std::string::npos) << "mode " << c.mode << " mt " << mt;
      // Every character of a small set turns up.
      if (c.allowed.size() <= 62) {
        for (char wanted : c.allowed) EXPECT_NE(text.find(wanted), std::string::npos) << c.mode << wanted;
      }
    }
    EXPECT_EQ(RandomString(random, 0, 3, mt), "");
    // A zero or negative length gives an empty string.
    EXPECT_EQ(RandomString(random, -1, 3, mt), "");
  }
}

TEST(RandomString, SkewedBitsAndPrintableCharacters) {
  RandomSource random;
  random.MtSeed(11);
  const std::string zeros = RandomString(random, 4000, 8, true);
  const std::string ones = RandomString(random, 4000, 9, true);
  const auto count = [](const std::string& text, char c) { return std::count(text.begin(), text.end(), c); };
  // Modes 8 and 9 lean towards one digit: in 4000 draws about three quarters, 3000 within 150,
  // give it.
  EXPECT_NEAR(count(zeros, '0'), 3000, 150);
  EXPECT_NEAR(count(ones, '1'), 3000, 150);

  // The Mersenne Twister never gives the backquote in mode 11; the runtime
  // generator may, and may give code 127.
  EXPECT_EQ(RandomString(random, 4000, 11, true).find('`'), std::string::npos);
  random.RandSeed(11);
  const std::string runtime = RandomString(random, 4000, 11, false);
  EXPECT_NE(runtime.find('`'), std::string::npos);
  EXPECT_NE(runtime.find('\x7f'), std::string::npos);

  // Mode 5 may give any byte; the size check shows that a NUL does not cut the string short.
  const std::string bytes = RandomString(random, 4000, 5, true);
  EXPECT_EQ(bytes.size(), 4000u);  // 0 bytes included
  EXPECT_NE(bytes.find('\0'), std::string::npos);
  EXPECT_NE(bytes.find('\xff'), std::string::npos);
}

TEST(Scrambler, KeyBytesRunFromOneTo127AndUndoThemselves) {
  RandomSource random;
  random.RandSeed(2024);
  std::string zeros(500, '\0');
  // XOR with zero leaves the key bytes themselves, so zeros now holds the key stream for seed
  // 2024.
  ScrambleBytes(random, zeros);
  for (char key : zeros) {
    EXPECT_GE(static_cast<unsigned char>(key), 1);
    EXPECT_LE(static_cast<unsigned char>(key), 127);
  }

  // Seeded alike, the same key bytes come again: a nonzero key changes every
  // byte, and the second pass restores the text.
  const std::string original("20110601\xff\x00z", 11);
  std::string bytes = original;
  random.RandSeed(2024);
  ScrambleBytes(random, bytes);
  for (std::size_t i = 0; i < original.size(); ++i) {
    EXPECT_EQ(bytes[i], static_cast<char>(original[i] ^ zeros[i])) << i;
  }
  // Unscrambling needs the same key stream, so the generator is seeded with 2024 again first.
  random.RandSeed(2024);
  UnscrambleBytes(random, bytes);
  EXPECT_EQ(bytes, original);
}

TEST(TextSum, AddsSignedBytesUpToTheFirstNul) {
  EXPECT_EQ(TextSum("ab"), 97 + 98);
  // 0xC8 read as a signed char is -56, so the sum is 97 - 56 = 41.
  EXPECT_EQ(TextSum("a\xc8"), 97 - 56);
  EXPECT_EQ(TextSum(std::string("a\0b", 3)), 97);
  EXPECT_EQ(TextSum(""), 0);
}

TEST(HexCoding, EncodesUpperCaseAndDecodesLeniently) {
  // Each byte becomes two upper-case digits.
  EXPECT_EQ(HexEncode(std::string("\x00\xab\x7f\x10", 4)), "00AB7F10");
  EXPECT_EQ(HexEncode(""), "");
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"00AB7F10", std::string("\x00\xab\x7f\x10", 4)},
      {"00ab7f10", std::string("\x00\xab\x7f\x10", 4)},
      {"414", "A"},                                  // an unpaired last digit is ignored
      {"4", ""},
      {"G1", "\x01"},                                // a first non-digit counts as 0
      {"4G", "\x40"},                                // a second non-digit: the first digit times 16
      {std::string("4\0" "41", 4), std::string("\0A", 2)},  // a NUL in a pair gives 0
      {"\xc1" "141", std::string("\0A", 2)},         // so does a byte of 128 or more
  };
  for (const Case& c : cases) EXPECT_EQ(HexDecode(c.text), c.bytes) << c.text;
}

}  // namespace
}  // namespace vellumo
