#include <gtest/gtest.h>

#include <string>

#include "text/charset.h"

namespace vellumo {
namespace {

TEST(Windows1252, EveryByteGoesToUtf8AndBackUnchanged) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
  std::string back;
  std::string problem;
  ASSERT_TRUE(Utf8ToWindows1252(Windows1252ToUtf8(all), back, problem)) << problem;
  EXPECT_EQ(back, all);
}

TEST(Windows1252, BytesAsBrowsersReadThem) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"A<&", "A<&"},
      {"\x80", "\xE2\x82\xAC"},  // euro sign
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x9F", "\xC5\xB8"},                // Y with diaeresis
      {"\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},  // Latin-1 range as it is
      {"\x81\x8D\x8F\x90\x9D",
       "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // undefined: C1 controls
  };
  for (const Case& c : cases) EXPECT_EQ(Windows1252ToUtf8(c.bytes), c.utf8);
}

TEST(Windows1252, RefusesWhatItCannotStoreOrRead) {
  struct Case {
    std::string utf8;
    std::string problem;
  };
  const Case cases[] = {
      {"a\xC4\x81", "holds U+0101, which windows-1252 cannot store"},
      {"\xC2\x80", "holds U+0080, which windows-1252 cannot store"},  // 0x80 is the euro sign
      {"\xF0\x9F\x98\x80", "holds U+1F600, which windows-1252 cannot store"},
      {"\xC0\xAF", "is not valid UTF-8"},          // overlong '/'
      {"\xED\xA0\x80", "is not valid UTF-8"},      // surrogate
      {"\xE2\x82", "is not valid UTF-8"},          // cut off
      {"\x80", "is not valid UTF-8"},              // lone continuation byte
      {"\xF4\x90\x80\x80", "is not valid UTF-8"},  // past U+10FFFF
      {"\xE9", "is not valid UTF-8"},              // windows-1252 given as UTF-8
  };
  for (const Case& c : cases) {
    std::string bytes;
    std::string problem;
    EXPECT_FALSE(Utf8ToWindows1252(c.utf8, bytes, problem));
    EXPECT_EQ(problem, c.problem);
  }
}

}  // namespace
}  // namespace vellumo
