#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

TEST(OldText, ReadsBrowserReferencesAndLeavesTypedOnesAlone) {
  struct Case {
    std::string bytes;
    std::string utf8;
  };
  const Case cases[] = {
      {"&#1048;&#1074;&#1072;&#1085;", "Иван"},
      {"&#29579;&#23567;&#26126;", "王小明"},
      {"&#128077;&#127997;", "\U0001F44D\U0001F3FD"},
      {"&#256;", "\u0100"},             // the first character without a byte
      {"&#1114111;", "\U0010FFFF"},     // the last character
      {"caf\xE9 \x80", "café €"},     // the bytes are windows-1252
      {"&&#1048;", "&И"},
      // Stays as typed: characters windows-1252 has, named and hexadecimal
      // references, leading zeros, no ';', no character.
      {"&#65;", "&#65;"},
      {"&#233;", "&#233;"},
      {"&#8364;", "&#8364;"},  // the euro sign has byte 0x80
      {"&#338;", "&#338;"},    // and the OE ligature 0x8C
      {"&amp; &lt;", "&amp; &lt;"},
      {"&#x418;", "&#x418;"},
      {"&#01048;", "&#01048;"},
      {"&#1048", "&#1048"},
      {"&#1048 ;", "&#1048 ;"},
      {"&#;", "&#;"},
      {"&#55296;", "&#55296;"},      // a surrogate
      {"&#1114112;", "&#1114112;"},  // past U+10FFFF
      {"&#10485760;", "&#10485760;"},
      // "&#38;" is an "&" only where a typed reference follows.
      {"&#38;#1048;", "&#1048;"},
      {"&#38;#38;#1048;", "&#38;#1048;"},
      {"&#38;#38;#38;#1048;", "&#38;#38;#1048;"},
      {"&#38;", "&#38;"},
      {"&#38;#65;", "&#38;#65;"},
      {"&#38;&#1048;", "&#38;И"},
  };
  for (const Case& c : cases) EXPECT_EQ(OldTextToUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(OldText, WritesWhatWindows1252CannotHoldAsReferences) {
  struct Case {
    std::string utf8;
    std::string bytes;
  };
  const Case cases[] = {
      {"Иван", "&#1048;&#1074;&#1072;&#1085;"},
      {"café €", "caf\xE9 \x80"},
      {"\U0001F44D", "&#128077;"},
      {"&#1048;", "&#38;#1048;"},  // typed: kept from the reader
      {"&#38;#1048;", "&#38;#38;#1048;"},
      {"&amp; & &#65; &#1048", "&amp; & &#65; &#1048"},
      {"\xC2\x81", "\x81"},        // a C1 control with a byte of its own
      {"\xC2\x80", "&#65533;"},     // and one without
      {"caf\xE9", "caf&#65533;"},    // malformed
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToOldText(c.utf8), c.bytes) << c.utf8;
}

TEST(OldText, EveryTextWrittenReadsBackAsItWas) {
  const std::string tricky[] = {
      "",
      "Grüße aus Köln, € 5",
      "Иван Петров, Γιώργος, 王小明, 山田太郎, محمد, דוד",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F1E9\U0001F1EA \U0001F44D\U0001F3FD",
      "Jose\u0301",
      "&#1048;",
      "&#38;#1048;",
      "&#38;#38;#1048;",
      "&#38;&#1048;И",
      "&&#38;#1048;&",
      "И&#1048;И&#29579;王",
      "&#38;",
      "&#38;#38;",
      "&#38;#65;&#8364;&#01048;&#x418;&#1048",
      "#1048; &# &#; &;",
      "a&#38;#38;#38;#128512;b",
      "&#55296; &#1114112; &#1114111;",
      "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D",  // the C1 controls windows-1252 holds
  };
  for (const std::string& text : tricky) {
    EXPECT_EQ(OldTextToUtf8(Utf8ToOldText(text)), text) << text;
  }
}

// Texts drawn from the pieces references are made of, and from characters
// of every range but the C1 controls that have no byte (which no client
// text holds), read back as they were written.
TEST(OldText, RandomTextsReadBackAsTheyWere) {
  std::mt19937 random(20261214);
  const std::vector<std::string> pieces = {"&", "#", ";", "&#", "&#38;", "#38;", "38", "1048",
                                           "0", "1", "9", "256", "65", "1114111", "55296"};
  auto randomCharacter = [&random]() {
    for (;;) {
      std::uniform_int_distribution<int> range(0, 3);
      const char32_t limits[] = {0x7F, 0x3FF, 0xFFFF, 0x10FFFF};
      const char32_t c = std::uniform_int_distribution<char32_t>(0, limits[range(random)])(random);
      const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
      const bool c1WithoutByte = c >= 0x80 && c <= 0x9F && Windows1252CodePoint(static_cast<unsigned char>(c)) != c;
      if (!surrogate && !c1WithoutByte) return c;
    }
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = std::uniform_int_distribution<int>(0, 24)(random);
    for (int n = 0; n < length; ++n) {
      if (random() % 3 == 0) {
        AppendUtf8(text, randomCharacter());
      } else {
        text += pieces[random() % pieces.size()];
      }
    }
    ASSERT_EQ(OldTextToUtf8(Utf8ToOldText(text)), text) << text;
  }
}

TEST(OldText, SettingsLinesAreUtf8WhenTheyCanBe) {
  EXPECT_EQ(LooksLikeUtf8OrWindows1252("plain"), "plain");
  EXPECT_EQ(LooksLikeUtf8OrWindows1252("Grüße"), "Grüße");
  EXPECT_EQ(LooksLikeUtf8OrWindows1252("Gr\xFC\xDF\x65"), "Grüße");
  EXPECT_EQ(LooksLikeUtf8OrWindows1252("\x80 5"), "€ 5");
  // windows-1252 bytes that are well-formed UTF-8 as well are taken as UTF-8.
  EXPECT_EQ(LooksLikeUtf8OrWindows1252("\xC3\xA9"), "é");
}

}  // namespace
}  // namespace vellumo
