#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/keyword_match.h"

namespace vellumo {
namespace {

using std::string;

TEST(KeywordMatch, FindsWholeWordsInEveryScriptWithoutRegardToCase) {
  struct Case {
    string text;
    string keyword;
    bool found;
  };
  const Case cases[] = {
      // The list's rules, as the windows-1252 matcher has them.
      {"Buy VIAGRA now", "viagra", true},
      {"viagras", "viagra", false},
      {"viagra2", "viagra", false},
      {"viagras and viagra", "viagra", true},
      {"cheap  pills", "cheap pills", false},
      {"a spam b", " spam ", true},
      {"spam", " spam ", false},
      {"win$$$now", "$$$", true},
      {"viagras", "viagra*", true},
      {"buyviagra", "viagra*", false},
      {"specialists", "*cialis*", true},
      {"specialists", "*cialis", false},
      {"cheap pillsx", "\"cheap pills\"*", true},
      {"a*b", "*", true},
      {"ab", "*", false},
      // Letters, marks and numbers of any script belong to words.
      {"caféviagra", "viagra", false},
      {"viagraº", "viagra", false},
      {"×viagra÷", "viagra", true},
      {"©viagra®", "viagra", true},
      {"€viagra…", "viagra", true},
      {"price 100€", "100", true},
      {"x٣", "٣", false},  // an Arabic-Indic digit
      {"café", "caf", false},
      {"résumé", "sum", false},
      {"cafés", "café", false},
      {"cafe", "café", false},
      {"café", "cafe\u0301", true},  // typed two ways, one word
      {"CAFE\u0301!", "café", true},
      // Case across scripts.
      {"Лучшее КАЗИНО онлайн", "казино", true},
      {"лучшее казино", "КАЗИНО", true},
      {"казиноград", "казино", false},
      {"Το ΚΑΖΊΝΟ", "καζίνο", true},
      {"το καζίνο", "ΚΑΖΊΝΟ", true},
      {"Straße", "STRASSE", true},
      {"STRASSE", "straße", true},
      {"כנסו לקזינו שלנו", "קזינו", false},  // a prefix letter makes a longer word
      {"כנסו לקזינו שלנו", "*קזינו", true},
      {"كازينو اونلاين", "كازينو", true},
      // Scripts written without spaces: found inside sentences.
      {"我们的在线赌场很好", "赌场", true},
      {"オンラインカジノで遊ぶ", "カジノ", true},
      {"คาสิโนออนไลน์ที่ดีที่สุด", "คาสิโน", true},
      {"买viagra药", "viagra", true},
      {"买viagras", "viagra", false},
      {"王小明", "明天", false},
      // Emoji are no word characters.
      {"buy\U0001F48Anow", "\U0001F48A", true},
      {"", "viagra", false},
      {"viagra", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextHasKeyword(c.text, c.keyword), c.found) << c.text << " / " << c.keyword;
  }
}

TEST(KeywordMatch, ReportsTheFirstKeywordOfTheListThatMatches) {
  const std::vector<string> keywords = {"viagra", "казино", "赌场", "casino*"};
  EXPECT_EQ(FirstKeywordIn("赌场 and КАЗИНО", keywords), 1u);
  EXPECT_EQ(FirstKeywordIn("Casinos", keywords), 3u);
  EXPECT_EQ(FirstKeywordIn("a clean message", keywords), std::nullopt);
  EXPECT_EQ(FirstKeywordIn("", keywords), std::nullopt);

  // A long list against a long text: the text is folded once.
  std::vector<string> many;
  for (int i = 0; i < 5000; ++i) many.push_back("слово" + std::to_string(i) + "ё");
  many.push_back("phentermine");
  const string text = string(4000, 'a') + " ПРОДАЁМ Phentermine";
  EXPECT_EQ(FirstKeywordIn(text, many), 5000u);
}

TEST(KeywordMatch, FoldedKeywordKeepsItsOpenSides) {
  const FoldedKeyword keyword = FoldKeyword("*\"КАЗИНО\"");
  EXPECT_EQ(keyword.folded, "казино");
  EXPECT_TRUE(keyword.openStart);
  EXPECT_FALSE(keyword.openEnd);
  EXPECT_EQ(FoldKeyword("**").folded, "**");
}

}  // namespace
}  // namespace vellumo
