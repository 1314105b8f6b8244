#pragma once
// Finding the keyword list's words and phrases in UTF-8 texts, without
// regard to case and at word boundaries, with the keyword rules the list has
// always had:
// - A keyword is found as a whole word or phrase: a word character right
//   before its start or right after its end makes the place part of a longer
//   word, and so no match. A word character is a Unicode letter, mark or
//   number (general categories L, M and N). A side of the keyword that is no
//   word character itself (" spam ", "$$$") needs no such boundary.
// - A '*' at the keyword's start or end lets that side match inside a word
//   ("viagra*" matches "viagras", "*cialis*" "specialists"); it is no part of
//   the text searched. Double quotes just inside the stars are taken off, as
//   they are outside them. A keyword of nothing but '*' is taken as it is.
// - Case: both sides are compared as FoldedForMatching gives them (NFC and
//   full case folding), so "КАЗИНО" finds "казино" and "STRASSE" "Straße".
// - Scripts written without spaces between words (Han, Hiragana, Katakana,
//   Thai, Lao, Myanmar, Khmer): each of their characters is a word of its
//   own, so a boundary always falls beside it. A keyword in such a script is
//   found inside a sentence, and a Latin keyword right beside such
//   characters ("买viagra药") is found too; a rule of letters alone would
//   never match there.
//
// The text is folded once and each keyword is then a plain substring search
// with a look at the characters beside each place found, so a list of
// thousands of keywords costs one fast scan of the text per keyword.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

// A Unicode letter, mark or number.
bool IsWordCharacter(char32_t codePoint);
// A character of a script that is written without spaces between words.
bool IsWrittenWithoutSpaces(char32_t codePoint);

// A keyword ready for searching: its text folded, and whether each side may
// match inside a word.
struct FoldedKeyword {
  std::string folded;
  bool openStart = false;
  bool openEnd = false;
};

// The keyword as a keyword-list line gives it (comments and the quotes
// around the line already taken off).
FoldedKeyword FoldKeyword(std::string_view keyword);

// Whether the keyword occurs in a text that FoldedForMatching gave.
bool FoldedTextHasKeyword(std::string_view foldedText, const FoldedKeyword& keyword);

// Whether the keyword occurs in the text. An empty text or keyword holds none.
bool TextHasKeyword(std::string_view text, std::string_view keyword);

// The position in the list of the first keyword the text holds, or nothing.
std::optional<std::size_t> FirstKeywordIn(std::string_view text,
                                          const std::vector<std::string>& keywords);

}  // namespace vellumo
