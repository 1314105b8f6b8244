/*
 * Checks the UTF-8 text helpers: HtmlEscapeUtf8 and XmlEscapeUtf8 escape only '<', '>', '"' and
 * '&' and pass every other character through, writing U+FFFD for malformed bytes, while
 * XmlEscapeUtf8 also leaves out characters XML does not allow. CharacterReferencesUtf8 writes each
 * character as a decimal reference of its code point.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/markup.h"

namespace vellumo {
namespace {

using std::string;
using namespace std::string_literals;

TEST(MarkupUtf8, PassesCharactersThroughAndEscapesOnlyWhatEndsText) {
  struct Case {
    string text;
    string html;
    string xml;
  };
  // Tab, CR and LF stay in both outputs; XML drops the other control bytes, the NUL the s literal
  // keeps included, and also U+FFFE and U+FFFF, which are well-formed UTF-8 that HTML passes.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"<b>\"Tom\" & Jerry</b>", "&lt;b&gt;&quot;Tom&quot; &amp; Jerry&lt;/b&gt;",
       "&lt;b&gt;&quot;Tom&quot; &amp; Jerry&lt;/b&gt;"},
      {"Grüße, Иван, 王小明, שלום", "Grüße, Иван, 王小明, שלום", "Grüße, Иван, 王小明, שלום"},
      {"\U0001F44D\U0001F3FD & \U0001F1E9\U0001F1EA", "\U0001F44D\U0001F3FD &amp; \U0001F1E9\U0001F1EA",
       "\U0001F44D\U0001F3FD &amp; \U0001F1E9\U0001F1EA"},
      {"&#1048;", "&amp;#1048;", "&amp;#1048;"},
      // Malformed bytes become U+FFFD; XML leaves out what it does not allow.
      {"caf\xE9<", "caf\uFFFD&lt;", "caf\uFFFD&lt;"},
      {"a\tb\r\nc\x01\0d"s, "a\tb\r\nc\x01\0d"s, "a\tb\r\ncd"},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBF", "x\xEF\xBF\xBEy\xEF\xBF\xBF", "xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HtmlEscapeUtf8(c.text), c.html) << c.text;
    EXPECT_EQ(XmlEscapeUtf8(c.text), c.xml) << c.text;
  }
}

TEST(MarkupUtf8, ReferencesNumberCharactersNotBytes) {
  EXPECT_EQ(CharacterReferencesUtf8("a@b"), "&#97;&#64;&#98;");
  EXPECT_EQ(CharacterReferencesUtf8("josé@bücher.example"),
            "&#106;&#111;&#115;&#233;&#64;&#98;&#252;&#99;&#104;&#101;&#114;&#46;&#101;&#120;&#97;"
            "&#109;&#112;&#108;&#101;");
  // 王 is U+738B, 29579, and the emoji is U+1F600, 128512: a multi-byte character gives one
  // reference, not one per byte.
  EXPECT_EQ(CharacterReferencesUtf8("王\U0001F600"), "&#29579;&#128512;");
  // A malformed byte becomes the reference of U+FFFD rather than of the byte's own value.
  EXPECT_EQ(CharacterReferencesUtf8("\xE9"), "&#65533;");
}

}  // namespace
}  // namespace vellumo
