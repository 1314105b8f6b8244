#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/utf8.h"

namespace vellumo {
namespace {

using std::string;
using namespace std::string_literals;
constexpr std::size_t kNone = std::string_view::npos;

// Emoji of several characters, spelt out so that none hides in a glyph.
const string kThumbsUpToned = "\U0001F44D\U0001F3FD";  // with a skin tone
const string kThumbsUp = "\U0001F44D";
const string kFamily = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // joined by ZWJs
const string kFamilyLessOne = "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D";
const string kGermanFlag = "\U0001F1E9\U0001F1EA";
const string kFrenchFlag = "\U0001F1EB\U0001F1F7";

TEST(Utf8WellFormed, FindsTheFirstBadByteOfEachKind) {
  struct Case {
    string text;
    std::size_t firstBad;
  };
  const Case cases[] = {
      {"", kNone},
      {"plain", kNone},
      {"Grüße, Иван, 王, " + kFamily, kNone},
      {"\xF4\x8F\xBF\xBF", kNone},            // U+10FFFF, the last character
      {"\xC0\xAF", 0},                        // overlong '/' in two bytes
      {"ab\xE0\x80\xAF", 2},                  // overlong in three
      {"\xF0\x80\x80\xAF", 0},                // overlong in four
      {"x\xED\xA0\x80", 1},                   // a surrogate
      {"\xF4\x90\x80\x80", 0},                // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0},            // five bytes
      {"ok\xE2\x82", 2},                      // cut at the end
      {"\xE2\x82z", 0},                       // cut before the next character
      {"\x80", 0},                            // a lone continuation byte
      {"\xC3\xA9\xFF", 2},                    // a byte UTF-8 never uses
      {"caf\xE9", 3},                         // windows-1252, as old books hold
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FirstMalformedByte(c.text), c.firstBad) << c.text;
    EXPECT_EQ(IsWellFormedUtf8(c.text), c.firstBad == kNone) << c.text;
  }
}

TEST(Utf8WellFormed, RepairReplacesEachBadByte) {
  EXPECT_EQ(RepairedUtf8("Grüße"), "Grüße");
  EXPECT_EQ(RepairedUtf8("caf\xE9!"), "caf\uFFFD!");
  EXPECT_EQ(RepairedUtf8("a\xE2\x82z\xC0\xAF"), "a\uFFFD\uFFFDz\uFFFD\uFFFD");
}

// Names and messages as people write them, and what the policy makes of
// them.
TEST(ClientText, TakesWellFormedTextInNfcAndRefusesTheRest) {
  struct Case {
    string sent;
    TextField field;
    bool accepted;
    string text;
    string problem;
  };
  constexpr TextField kName = TextField::kSingleLine;
  constexpr TextField kMessage = TextField::kMultiLine;
  const Case cases[] = {
      {"José Müller", kName, true, "José Müller", ""},
      {"Иван Петров", kName, true, "Иван Петров", ""},
      {"Γιώργος Παπαδόπουλος", kName, true, "Γιώργος Παπαδόπουλος", ""},
      {"王小明", kName, true, "王小明", ""},
      {"山田太郎", kName, true, "山田太郎", ""},
      {"محمد عبد الله", kName, true, "محمد عبد الله", ""},
      {"דוד כהן", kName, true, "דוד כהן", ""},
      {"Ann " + kThumbsUpToned, kName, true, "Ann " + kThumbsUpToned, ""},
      {kFamily + " and " + kGermanFlag, kMessage, true, kFamily + " and " + kGermanFlag, ""},
      {"anna@bücher.example", kName, true, "anna@bücher.example", ""},
      // Combining marks typed apart come out composed.
      {"Jose\u0301 Mu\u0308ller", kName, true, "Jos\u00E9 M\u00FCller", ""},
      {"Tie\u0302\u0301ng Vie\u0323\u0302t", kMessage, true, "Tiếng Việt", ""},
      // A reference typed by a person is text like any other.
      {"&#1048; is И", kMessage, true, "&#1048; is И", ""},
      // Line ends and tabs: a message keeps them, a name holds none.
      {"Hi,\r\n\tthere", kMessage, true, "Hi,\r\n\tthere", ""},
      {"Ann\tLee", kName, true, "Ann Lee", ""},
      {"Ann\r\nLee", kName, true, "AnnLee", ""},
      // Noncharacters and unassigned characters pass.
      {"a\xEF\xBF\xBF\xCD\xB8", kName, true, "a\xEF\xBF\xBF\xCD\xB8", ""},
      // Other controls are refused; the form gets the text back without them.
      {"bell\x07!", kMessage, false, "bell!", "holds the control character U+0007"},
      {"nul\0x"s, kName, false, "nulx", "holds the control character U+0000"},
      {"del\x7F", kName, false, "del", "holds the control character U+007F"},
      {"next\xC2\x85line", kMessage, false, "nextline", "holds the control character U+0085"},
      // Malformed UTF-8 is refused, and given back with U+FFFD in its place.
      {"Ren\xE9", kName, false, "Ren\uFFFD", "is not valid UTF-8"},
      {"\xC0\xAF\x07", kMessage, false, "\uFFFD\uFFFD", "is not valid UTF-8"},
      {"a\xED\xA0\x80", kMessage, false, "a\uFFFD\uFFFD\uFFFD", "is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    const ClientText taken = TakeClientText(c.sent, c.field);
    EXPECT_EQ(taken.accepted, c.accepted) << c.sent;
    EXPECT_EQ(taken.text, c.text) << c.sent;
    EXPECT_EQ(taken.problem, c.problem) << c.sent;
  }
}

TEST(Nfc, ComposesWhatCanBeComposedAndNothingElse) {
  struct Case {
    string text;
    string nfc;
  };
  const Case cases[] = {
      {"e\u0301", "\u00E9"},
      {"A\u030A", "\u00C5"},
      {"\u212B", "\u00C5"},                          // the Angstrom sign
      {"a\u0323\u0302", "\u1EAD"},                   // marks in canonical order
      {"a\u0302\u0323", "\u1EAD"},                   // and out of it
      {"\u1112\u1161\u11AB", "\uD55C"},              // Hangul jamo to a syllable
      {"q\u0307", "q\u0307"},                        // no precomposed form
      {"\uFB01", "\uFB01"},                          // a compatibility ligature stays
      {kThumbsUpToned, kThumbsUpToned},
      {"caf\xE9", "caf\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizedNfc(c.text), c.nfc) << c.text;
}

// Texts of characters below U+0300 are returned without asking utf8proc;
// a character of its own in front makes it look.
TEST(Nfc, TextBelowCombiningMarksIsAlreadyNfc) {
  string all;
  for (char32_t c = 0; c < 0x300; ++c) {
    string one = "\u4E00";
    const std::size_t before = one.size();
    if (c < 0x80) {
      one.push_back(static_cast<char>(c));
    } else {
      one.push_back(static_cast<char>(0xC0 | (c >> 6)));
      one.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    EXPECT_EQ(NormalizedNfc(one), one) << "U+" << std::hex << c;
    all += one.substr(before);
  }
  const string forward = "\u4E00" + all;
  EXPECT_EQ(NormalizedNfc(forward), forward);
}

TEST(CaseFolding, FoldsFullyAfterNfc) {
  struct Case {
    string text;
    string folded;
  };
  const Case cases[] = {
      {"VIAGRA", "viagra"},
      {"КАЗИНО", "казино"},
      {"ΚΑΖΊΝΟ", "καζίνο"},
      {"ΚΑΖΙ\u0301ΝΟ", "καζίνο"},
      {"ΣΊΣΥΦΟΣ", "σίσυφοσ"},  // final sigma folds with sigma
      {"σίσυφος", "σίσυφοσ"},
      {"Straße", "strasse"},    // full folding: ß is "ss"
      {"STRASSE", "strasse"},
      {"CAFE\u0301", "café"},
      {"ＶＩＡＧＲＡ", "ｖｉａｇｒａ"},  // no compatibility mapping
      {"王小明", "王小明"},
  };
  for (const Case& c : cases) EXPECT_EQ(FoldedForMatching(c.text), c.folded) << c.text;
}

TEST(CharacterCount, CountsCodePoints) {
  struct Case {
    string text;
    std::size_t count;
  };
  const Case cases[] = {
      {"", 0},       {"abc", 3},  {"Grüße", 5},   {"王小明", 3},
      {kThumbsUpToned, 2}, {kGermanFlag, 2}, {kFamily, 7}, {"e\u0301", 2},
      {"\xE2\x82", 2},  // a malformed byte counts as one
  };
  for (const Case& c : cases) EXPECT_EQ(CharacterCount(c.text), c.count) << c.text;
}

TEST(Cut, PrefixOfCharactersAtTheLimitAndOneOver) {
  struct Case {
    string text;
    std::size_t limit;
    string byCharacter;
    string byCluster;
  };
  const Case cases[] = {
      {"abc", 3, "abc", "abc"},
      {"abcd", 3, "abc", "abc"},
      {"abc", 0, "", ""},
      {"ab\r\ncd", 3, "ab\r", "ab"},  // CR LF is one cluster
      {"Grüße", 3, "Grü", "Grü"},
      {"Привет", 2, "Пр", "Пр"},
      {"王小明", 2, "王小", "王小"},
      {"e\u0301x", 1, "e", ""},
      {kThumbsUpToned + kThumbsUpToned, 4, kThumbsUpToned + kThumbsUpToned,
       kThumbsUpToned + kThumbsUpToned},
      {kThumbsUpToned + kThumbsUpToned, 3, kThumbsUpToned + kThumbsUp, kThumbsUpToned},
      {kFamily + "x", 7, kFamily, kFamily},
      {kFamily + "x", 6, kFamilyLessOne, ""},
      {kGermanFlag + kFrenchFlag, 3, kGermanFlag + "\U0001F1EB", kGermanFlag},
      {"a\xE2\x82" "b", 2, "a\xE2", "a\xE2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrefixOfCharacters(c.text, c.limit, CutAt::kCharacter), c.byCharacter) << c.text;
    EXPECT_EQ(PrefixOfCharacters(c.text, c.limit, CutAt::kGraphemeCluster), c.byCluster) << c.text;
  }
}

TEST(Cut, PrefixOfBytesNeverEndsInsideACharacter) {
  struct Case {
    string text;
    std::size_t limit;
    string byCharacter;
    string byCluster;
  };
  const Case cases[] = {
      {"abc", 3, "abc", "abc"},
      {"ab\r\n", 3, "ab\r", "ab"},
      {"Grüße", 3, "Gr", "Gr"},
      {"Grüße", 4, "Grü", "Grü"},
      {"中文字", 8, "中文", "中文"},
      {"中文字", 5, "中", "中"},
      {kThumbsUpToned + "x", 7, kThumbsUp, ""},
      {kThumbsUpToned + "x", 8, kThumbsUpToned, kThumbsUpToned},
      {"Jose\u0301", 5, "Jose", "Jos"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PrefixOfBytes(c.text, c.limit, CutAt::kCharacter), c.byCharacter) << c.text;
    EXPECT_EQ(PrefixOfBytes(c.text, c.limit, CutAt::kGraphemeCluster), c.byCluster) << c.text;
  }
}

TEST(Direction, FollowsTheFirstStrongCharacter) {
  struct Case {
    string text;
    TextDirection direction;
  };
  const Case cases[] = {
      {"Hello", TextDirection::kLeftToRight},
      {"שלום", TextDirection::kRightToLeft},
      {"مرحبا", TextDirection::kRightToLeft},
      {"123 - שלום, hello", TextDirection::kRightToLeft},  // digits are weak
      {"\U0001F600 مرحبا", TextDirection::kRightToLeft},
      {"\n\nПривет", TextDirection::kLeftToRight},
      {"\u2068Hello\u2069 שלום", TextDirection::kRightToLeft},  // an isolate is passed over
      {"", TextDirection::kNeutral},
      {"123 !?", TextDirection::kNeutral},
  };
  for (const Case& c : cases) EXPECT_EQ(FirstStrongDirection(c.text), c.direction) << c.text;
  EXPECT_TRUE(StartsRightToLeft("עברית"));
  EXPECT_FALSE(StartsRightToLeft("English עברית"));
}

}  // namespace
}  // namespace vellumo
