#include <gtest/gtest.h>

#include <string>

#include "support/random.h"
#include "support/signature.h"
#include "support/time_format.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kKey = "Vellumo guestbook form";

TimeValue Day(int day, int hour = 12) { return MakeTimeValue(2011, 6, day, hour, 0, 0); }

TEST(PostSignature, ValidForOneDayOnly) {
  const std::string signature = MakePostSignature(Day(1, 0), kKey);
  ASSERT_EQ(signature.size(), 16u);
  EXPECT_EQ(signature.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(MakePostSignature(Day(1, 23), kKey), signature);
  EXPECT_NE(MakePostSignature(Day(2, 0), kKey), signature);

  EXPECT_TRUE(CheckPostSignatureAt(signature, kKey, MakeTimeValue(2011, 6, 1, 23, 59, 59)));
  EXPECT_FALSE(CheckPostSignatureAt(signature, kKey, MakeTimeValue(2011, 6, 2, 0, 0, 0)));
  EXPECT_FALSE(CheckPostSignatureAt(signature, kKey, MakeTimeValue(2011, 5, 31, 23, 59, 59)));
  EXPECT_FALSE(CheckPostSignatureAt(signature, "another key", Day(1)));
  EXPECT_FALSE(CheckPostSignatureAt(MakePostSignature(Day(1), "another key"), kKey, Day(1)));
}

// The day's date "20110601" scrambled with the classic runtime generator
// (next = next * 1103515245 + 12345, (next / 65536) % 32768) seeded with the
// key's byte sum, each byte XORed with a draw % 127 + 1: worked out apart
// from the program, so that every machine and every version signs alike.
TEST(PostSignature, KnownValues) {
  EXPECT_EQ(MakePostSignature(Day(1), kKey), "1C150B7713562044");
  EXPECT_EQ(MakePostSignature(Day(1), "our own key"), "1644435444012B1B");
}

TEST(PostSignature, CheckToleratesCaseAndATrailingCharacterOnly) {
  const std::string signature = MakePostSignature(Day(1), kKey);
  struct Case {
    std::string text;
    bool passes;
  };
  const Case cases[] = {
      {signature, true},
      {ToLowerText(signature), true},
      {signature + "X", true},
      {signature.substr(0, 15), false},
      {signature.substr(1), false},
      {"", false},
      {"4", false},
      {std::string(16, '0'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPostSignatureAt(c.text, kKey, Day(1)), c.passes) << c.text;
}

// A key byte equal to a digit's code scrambles that digit to 0; the signature
// must still carry all sixteen digits and check.
TEST(PostSignature, ScrambledZeroByteStillSignsTheWholeDate) {
  int found = 0;
  for (int i = 0; i < 2000 && found < 3; ++i) {
    const std::string key = "key " + std::to_string(i);
    const std::string signature = MakePostSignature(Day(1), key);
    bool hasZeroByte = false;
    for (std::size_t at = 0; at + 1 < signature.size(); at += 2) {
      hasZeroByte = hasZeroByte || signature.compare(at, 2, "00") == 0;
    }
    if (!hasZeroByte) continue;
    ++found;
    EXPECT_EQ(signature.size(), 16u) << key;
    EXPECT_TRUE(CheckPostSignatureAt(signature, key, Day(1))) << key;
    EXPECT_FALSE(CheckPostSignatureAt(signature, key, Day(2))) << key;
  }
  EXPECT_EQ(found, 3);
}

TEST(PostSignature, SignsDatesPast2038) {
  const TimeValue day = MakeTimeValue(2100, 3, 1, 8, 0, 0);
  const std::string signature = MakePostSignature(day, kKey);
  EXPECT_TRUE(CheckPostSignatureAt(signature, kKey, day));
  EXPECT_FALSE(CheckPostSignatureAt(signature, kKey, MakeTimeValue(2100, 2, 28, 8, 0, 0)));
}

}  // namespace
}  // namespace vellumo
