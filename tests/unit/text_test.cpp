/*
 * Checks the small text helpers that start-up and the pages build on: ASCII-only case folding and
 * searching, atoi-like parsing, slash-based directory splitting, bounded copies, HTML escaping,
 * joins that stop at a length limit, and copying a file into Output byte for byte.
 */
#include <gtest/gtest.h>

#include "text/text.h"

#include <cstdio>

#include "text/limits.h"
#include "text/output.h"

namespace vellumo {
namespace {

TEST(Text, CaseFoldingCoversAsciiLettersOnly) {
  EXPECT_TRUE(EqualsNoCase("Config", "CONFIG"));
  // Bytes above 127 are never folded, so two letters that differ only in case in an 8-bit code
  // page stay unequal.
  EXPECT_FALSE(EqualsNoCase("\xC4", "\xE4"));
  EXPECT_EQ(FindNoCase("xxVIAGRAs", "viagra"), 2u);
  EXPECT_EQ(FindNoCase("abc", "abcd"), std::string_view::npos);
}

TEST(Text, ParseLeadingIntBehavesLikeAtoi) {
  EXPECT_EQ(ParseLeadingInt("  42abc"), 42);
  EXPECT_EQ(ParseLeadingInt("-5"), -5);
  EXPECT_EQ(ParseLeadingInt("+7"), 7);
  EXPECT_EQ(ParseLeadingInt("abc"), 0);
  EXPECT_EQ(ParseLeadingInt(""), 0);
  // The result is one past the largest 32-bit int, wider than int can hold, so a caller has to
  // clamp it; ClampInt then brings it into 1..100.
  EXPECT_EQ(ParseLeadingInt("99999999999999999999"), 2147483648LL);  // saturates
  EXPECT_EQ(ClampInt(ParseLeadingInt("99999999999999999999"), 1, 100), 100);
}

TEST(Text, DirectoryOfUsesSlashes) {
  EXPECT_EQ(DirectoryOf("/srv/cgi-bin/Vellumo"), "/srv/cgi-bin");
  EXPECT_EQ(DirectoryOf("/Vellumo"), "/");
  // A run of slashes counts as one separator, so "a//b" gives "a" and not "a/".
  EXPECT_EQ(DirectoryOf("a//b"), "a");
  EXPECT_EQ(DirectoryOf("Vellumo"), "");
  EXPECT_EQ(DirectoryOf(""), "");
  // A 260-character name with no slash has no directory part, which is why start-up gives a path
  // that long no program directory.
  EXPECT_EQ(DirectoryOf(std::string(260, 'a')), "");
}

TEST(Text, BoundedTextStopsAtNulOrWidth) {
  EXPECT_EQ(BoundedText(std::string_view("ab\0cd", 5), 10), "ab");
  EXPECT_EQ(BoundedText("abcdef", 3), "abc");
}

TEST(Text, HtmlEscapeWritesTheFourReferences) {
  EXPECT_EQ(HtmlEscape("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

TEST(Text, FindLastNoCase) {
  EXPECT_EQ(FindLastNoCase("Book=a&BOOK=b", "book"), 7u);
  EXPECT_EQ(FindLastNoCase("abc", "C"), 2u);
  EXPECT_EQ(FindLastNoCase("abc", "x"), std::string_view::npos);
  EXPECT_EQ(FindLastNoCase("ab", "abc"), std::string_view::npos);
  // An empty needle matches at the very end, giving the haystack's length.
  EXPECT_EQ(FindLastNoCase("abc", ""), 3u);
}

TEST(Text, JoinWithinRefusesAResultPastTheLimit) {
  std::string path = "unchanged";
  std::string dir(250, 'd');
  // 250 + 1 + 9 = 260 characters, exactly kMaxPath, is still accepted; the next case adds one
  // character and is refused, and the output string keeps its old value.
  EXPECT_TRUE(JoinWithin(path, kMaxPath, {dir, "/", "Vellumo.c"}));  // exactly 260
  EXPECT_EQ(path.size(), kMaxPath);
  path = "unchanged";
  EXPECT_FALSE(JoinWithin(path, kMaxPath, {dir, "/", "Vellumo.cs"}));
  EXPECT_EQ(path, "unchanged");
}

TEST(Text, EmitFileCopiesBytesUnchanged) {
  std::string name = testing::TempDir() + "vellumo-emit-file-test";
  // CR LF, a NUL and a 0xFF byte are all included, so any newline translation, stop at NUL or sign
  // trouble would show in the copy.
  std::string bytes("a\r\nb\0c\xff", 7);
  std::FILE* file = std::fopen(name.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  {
    Output out;
    EXPECT_TRUE(out.EmitFile(name));
    EXPECT_EQ(out.text(), bytes);
  }
  // Once the file is gone, EmitFile reports false and leaves the output empty.
  std::remove(name.c_str());
  Output out;
  EXPECT_FALSE(out.EmitFile(name));
  EXPECT_EQ(out.text(), "");
}

}  // namespace
}  // namespace vellumo
