/*
 * Checks the query-string reader. ParseQueryText splits text on '&' into a QueryTable whose Has
 * and Get match whole names without regard to case. It cuts each entry to kMaxQueryEntryLength and
 * examines only a limited number of pieces. PercentDecode, HexPairValue and HexDigitValue turn
 * escapes back into bytes, and an exhaustive run over a small alphabet checks that decoding never
 * lengthens the text.
 */
#include "cgi/query.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vellumo {
namespace {

std::string Pieces(int count) {
  std::string query;
  // Joins numbered pieces with '&', so Pieces(3) is "a1=1&a2=1&a3=1"; every name is distinct, so a
  // test can tell which pieces were kept.
  for (int i = 1; i <= count; ++i) query += (i > 1 ? "&a" : "a") + std::to_string(i) + "=1";
  return query;
}

struct LookupCase {
  const char* query;
  const char* name;
  bool present;
  std::optional<std::string> value;
};

TEST(Query, LookupFindsWholeNamesWithoutRegardToCase) {
  // std::nullopt means Get finds no value, as for the bare name "admin", although Has is still
  // true. For a repeated name the first one wins. The value keeps later '=' signs and is not
  // decoded. A name must match whole, so "posx" is not "pos".
  const LookupCase cases[] = {
      {"book=Family&admin", "admin", true, std::nullopt},
      {"book=Family&admin", "book", true, "Family"},
      {"BOOK=Family", "book", true, "Family"},
      {"book=a&book=b", "book", true, "a"},
      {"book=a=b", "book", true, "a=b"},
      {"book=", "book", true, ""},
      {"&book=a", "book", true, "a"},
      {"book=a&&pos=3", "pos", true, "3"},
      {"book=a&", "book", true, "a"},
      {"book=my%20book+x", "book", true, "my%20book+x"},
      {"book&book=x", "book", true, "x"},  // the value lookup passes over a bare name
      {"posx=1", "pos", false, std::nullopt},
      {"next=1", "nextrec", false, std::nullopt},
      {"a=1", "help", false, std::nullopt},
      {"=x", "", true, "x"},
      {"", "book", false, std::nullopt},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.name);
    const QueryTable table = ParseQueryText(c.query);
    EXPECT_EQ(table.Has(c.name), c.present);
    EXPECT_EQ(std::string(table.Get(c.name).value_or("<nothing>")),
              c.value.value_or("<nothing>"));
  }
}

TEST(Query, LongPiecesAreCutAndLaterPiecesStillFound) {
  // Two plus 298 characters make a 300-character piece, so the first entry must be its first
  // kMaxQueryEntryLength characters, and "book" after it must still be read.
  std::string longPiece = "x=" + std::string(298, 'v');
  QueryTable table = ParseQueryText(longPiece + "&book=b");
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries.at(0), longPiece.substr(0, kMaxQueryEntryLength));
  EXPECT_EQ(table.Get("book").value_or("?"), "b");

  // A megabyte without '&' is one entry of 256 characters.
  table = ParseQueryText("q=" + std::string(1 << 20, '%'));
  ASSERT_EQ(table.entries.size(), 1u);
  EXPECT_EQ(table.entries.at(0).size(), kMaxQueryEntryLength);
}

TEST(Query, SurplusPiecesAreDropped) {
  QueryTable table = ParseQueryText(Pieces(256));
  EXPECT_EQ(table.entries.size(), 256u);
  EXPECT_TRUE(table.Has("a256"));

  // 300 pieces keep only a1 to a255, while the 256-piece text above keeps all 256; a change to the
  // limit must satisfy both asserts.
  table = ParseQueryText(Pieces(300));
  EXPECT_EQ(table.entries.size(), 255u);
  EXPECT_TRUE(table.Has("a255"));
  EXPECT_FALSE(table.Has("a256"));
  EXPECT_FALSE(table.Has("a300"));

  // Empty pieces count towards the 255 examined, so the text after them is lost.
  table = ParseQueryText(std::string(300, '&') + "book=a");
  EXPECT_EQ(table.entries.size(), 0u);
  EXPECT_FALSE(table.Has("book"));
  table = ParseQueryText(std::string(255, '&') + "book=a");
  EXPECT_EQ(table.entries.size(), 1u);
  EXPECT_TRUE(table.Has("book"));

  // Hundreds of thousands of pieces cost no more than 255 of them.
  std::string flood;
  // Each "p=1&" adds a piece, making 200000 pieces, yet the result is still 255 entries.
  for (int i = 0; i < 200000; ++i) flood += "p=1&";
  EXPECT_EQ(ParseQueryText(flood).entries.size(), 255u);
}

struct DecodeCase {
  std::string in;
  bool replaceControls;
  std::string out;
};

TEST(Query, PercentDecode) {
  // These cases follow HexPairValue. "%4G" gives 4. "%ZZ" gives 0, a NUL, which becomes the
  // replacement character when controls are replaced and otherwise ends the text. "%%41" reads the
  // pair "%4" as 4 and leaves "1".
  const DecodeCase cases[] = {
      {"my%20book+x", true, "my book x"},
      {"%0D%0Aabc", true, "  abc"},
      {"%41%62", false, "Ab"},
      {"%4G", false, "\x04"},
      {"%G4", false, "\x04"},
      {"%ZZ", true, " "},
      {"ab%00cd", false, "ab"},  // a decoded NUL ends the text
      {"ab%ZZcd", false, "ab"},
      {"ab%00cd", true, "ab cd"},
      {"%e9t%E9", true, "\xE9t\xE9"},
      {"x%4", false, "x4"},  // a '%' without two characters after it is dropped
      {"x%", false, "x"},
      {"%", true, ""},
      {"%%41", false, "\x04" "1"},
      {"a=b&c", true, "a=b&c"},
  };
  for (const DecodeCase& c : cases) {
    std::string text = c.in;
    EXPECT_EQ(PercentDecode(text, c.replaceControls, ' '), c.out) << c.in;
  }
}

// Every string over a small alphabet rich in escapes: the decoded text is
// never longer than its input and never holds a control character when they
// are replaced.
TEST(Query, PercentDecodeNeverGrowsTheText) {
  const std::string alphabet = "%4G0+a";
  for (int length = 0; length <= 5; ++length) {
    int total = 1;
    for (int i = 0; i < length; ++i) total *= static_cast<int>(alphabet.size());
    for (int n = 0; n < total; ++n) {
      std::string in;
      // Writes n in base 6, lowest digit first, so each length covers all 6^length strings. For
      // length 2, n = 7 gives "44". Lengths 0 to 5 make 9331 inputs.
      for (int i = 0, k = n; i < length; ++i, k /= static_cast<int>(alphabet.size())) {
        in += alphabet[static_cast<std::size_t>(k) % alphabet.size()];
      }
      std::string text = in;
      PercentDecode(text, true, ' ');
      EXPECT_LE(text.size(), in.size()) << in;
      // A byte below 32 here would be a control character that was not replaced.
      for (char c : text) EXPECT_GE(static_cast<unsigned char>(c), 32) << in;
    }
  }
}

TEST(Query, HexValues) {
  // A non-digit, including NUL, gives -1 from HexDigitValue. HexPairValue passes over a bad digit
  // instead: "4G" and "G4" give 4 and "ZZ" gives 0. Only an empty text or a single bad character
  // gives -1.
  const std::pair<char, int> digits[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'g', -1}, {'\0', -1}};
  for (const auto& [c, value] : digits) EXPECT_EQ(HexDigitValue(c), value) << c;
  const std::pair<const char*, int> pairs[] = {{"41", 0x41}, {"ff", 255}, {"4G", 4}, {"G4", 4},
                                               {"ZZ", 0},    {"b", 11},   {"z", -1}, {"", -1}};
  for (const auto& [text, value] : pairs) EXPECT_EQ(HexPairValue(text), value) << text;
}

}  // namespace
}  // namespace vellumo
