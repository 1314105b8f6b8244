#include "text/keyword_match.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "text/text.h"
#include "text/utf8.h"

namespace vellumo {
namespace {

constexpr std::string_view kKeywordWildcards = "*";
constexpr std::string_view kKeywordQuotes = "\"";

struct CodePointRange {
  char32_t first;
  char32_t last;
};

// The blocks of the scripts written without spaces between words. utf8proc
// knows no scripts, so this is the one Unicode table of the program's own:
// whole blocks, since only the letters, marks and numbers in them count.
constexpr std::array<CodePointRange, 21> kWrittenWithoutSpaces = {{
    {0x0E00, 0x0EFF},    // Thai, Lao
    {0x1000, 0x109F},    // Myanmar
    {0x1780, 0x17FF},    // Khmer
    {0x19E0, 0x19FF},    // Khmer symbols
    {0x2E80, 0x2FDF},    // CJK and Kangxi radicals
    {0x3005, 0x3007},    // ideographic iteration mark, closing mark, number zero
    {0x3021, 0x3029},    // Hangzhou numerals
    {0x3038, 0x303C},    // Hangzhou numerals, ideographic marks
    {0x3040, 0x30FF},    // Hiragana, Katakana
    {0x3100, 0x312F},    // Bopomofo
    {0x31A0, 0x31BF},    // Bopomofo extended
    {0x31F0, 0x31FF},    // Katakana phonetic extensions
    {0x3400, 0x4DBF},    // CJK unified ideographs extension A
    {0x4E00, 0x9FFF},    // CJK unified ideographs
    {0xA000, 0xA4CF},    // Yi
    {0xA9E0, 0xA9FF},    // Myanmar extended-B
    {0xAA60, 0xAA7F},    // Myanmar extended-A
    {0xF900, 0xFAFF},    // CJK compatibility ideographs
    {0xFF66, 0xFF9F},    // halfwidth Katakana
    {0x1B000, 0x1B16F},  // Kana supplement and extensions
    {0x20000, 0x3FFFF},  // the ideographic planes: CJK extensions B and on
}};

// Two neighbouring characters are part of one word when both are word
// characters and neither is of a script written without spaces.
bool JoinsWord(char32_t left, char32_t right) {
  return IsWordCharacter(left) && IsWordCharacter(right) && !IsWrittenWithoutSpaces(left) &&
         !IsWrittenWithoutSpaces(right);
}

// The character that ends right before position (a character boundary of
// well-formed text).
char32_t CharacterBefore(std::string_view text, std::size_t position) {
  std::size_t start = position - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  return CharacterAt(text, start).codePoint;
}

char32_t LastCharacter(std::string_view text) { return CharacterBefore(text, text.size()); }

}  // namespace

bool IsWordCharacter(char32_t codePoint) {
  if (codePoint < 0x80) return IsAlnumAscii(static_cast<char>(codePoint));
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(codePoint))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_MC:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

bool IsWrittenWithoutSpaces(char32_t codePoint) {
  if (codePoint < kWrittenWithoutSpaces.front().first) return false;
  return std::any_of(kWrittenWithoutSpaces.begin(), kWrittenWithoutSpaces.end(),
                     [codePoint](const CodePointRange& range) {
                       return codePoint >= range.first && codePoint <= range.last;
                     });
}

FoldedKeyword FoldKeyword(std::string_view keyword) {
  std::string_view text = TrimLeft(keyword, kKeywordWildcards);
  const bool openStart = text.size() < keyword.size();
  const std::size_t before = text.size();
  text = TrimRight(text, kKeywordWildcards);
  const bool openEnd = text.size() < before;
  text = TrimLeft(TrimRight(text, kKeywordQuotes), kKeywordQuotes);
  if (text.empty()) return FoldedKeyword{FoldedForMatching(keyword), false, false};
  return FoldedKeyword{FoldedForMatching(text), openStart, openEnd};
}

bool FoldedTextHasKeyword(std::string_view foldedText, const FoldedKeyword& keyword) {
  const std::string_view word = keyword.folded;
  if (word.empty()) return false;
  // A keyword is well-formed UTF-8 and so begins with a lead byte: every
  // place found begins and ends on a character boundary.
  const char32_t first = CharacterAt(word, 0).codePoint;
  const char32_t last = LastCharacter(word);
  for (std::size_t at = foldedText.find(word); at != std::string_view::npos;
       at = foldedText.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool startFree =
        keyword.openStart || at == 0 || !JoinsWord(CharacterBefore(foldedText, at), first);
    const bool endFree = keyword.openEnd || end == foldedText.size() ||
                         !JoinsWord(last, CharacterAt(foldedText, end).codePoint);
    if (startFree && endFree) return true;
  }
  return false;
}

bool TextHasKeyword(std::string_view text, std::string_view keyword) {
  if (text.empty() || keyword.empty()) return false;
  return FoldedTextHasKeyword(FoldedForMatching(text), FoldKeyword(keyword));
}

std::optional<std::size_t> FirstKeywordIn(std::string_view text,
                                          const std::vector<std::string>& keywords) {
  if (text.empty()) return std::nullopt;
  const std::string folded = FoldedForMatching(text);
  for (std::size_t n = 0; n < keywords.size(); ++n) {
    if (FoldedTextHasKeyword(folded, FoldKeyword(keywords[n]))) return n;
  }
  return std::nullopt;
}

}  // namespace vellumo
