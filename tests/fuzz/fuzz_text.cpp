// UTF-8 texts. The whole input is a text as a client might send it, written
// into an old book and read back, and the same bytes as an old book holds
// them, read as UTF-8. Split at its first line feed, it is a keyword and a
// text to look for it in. Whatever the bytes:
// - reading an old book's bytes gives well-formed UTF-8;
// - a text written into an old book reads back as it was, except that a
//   malformed byte and a C1 control that windows-1252 has no byte for read
//   back as U+FFFD;
// - a keyword is found in its own text, found with both sides open exactly
//   where its folded text occurs in the folded text, and found with both
//   sides open wherever it is found at word boundaries;
// - a cut is a prefix within its limit, and the cut at grapheme clusters is
//   never longer than the cut at characters.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "text/charset.h"
#include "text/keyword_match.h"
#include "text/utf8.h"

namespace {

using vellumo::fuzz::InputText;
using vellumo::fuzz::TakeLine;

// What the old book gives back for a text: each character, with malformed
// bytes and byteless C1 controls as U+FFFD.
std::string ExpectedReadBack(std::string_view text) {
  std::string expected;
  for (std::size_t position = 0; position < text.size();) {
    const vellumo::Utf8Character c = vellumo::CharacterAt(text, position);
    const bool byteless = c.codePoint >= 0x80 && c.codePoint <= 0x9F &&
                          vellumo::Windows1252CodePoint(static_cast<unsigned char>(c.codePoint)) !=
                              c.codePoint;
    vellumo::AppendUtf8(expected, byteless ? vellumo::kReplacementCharacter : c.codePoint);
    position += c.size;
  }
  return expected;
}

void CheckOldText(std::string_view input) {
  FUZZ_CHECK(vellumo::IsWellFormedUtf8(vellumo::OldTextToUtf8(input)));
  FUZZ_CHECK(vellumo::OldTextToUtf8(vellumo::Utf8ToOldText(input)) == ExpectedReadBack(input));
}

void CheckKeyword(std::string_view keyword, std::string_view text) {
  if (keyword.empty()) return;
  FUZZ_CHECK(vellumo::TextHasKeyword(keyword, keyword));
  const std::string folded = vellumo::FoldedForMatching(text);
  vellumo::FoldedKeyword open = vellumo::FoldKeyword(keyword);
  const bool found = vellumo::FoldedTextHasKeyword(folded, open);
  open.openStart = true;
  open.openEnd = true;
  const bool foundOpen = vellumo::FoldedTextHasKeyword(folded, open);
  FUZZ_CHECK(foundOpen == (folded.find(open.folded) != std::string::npos));
  FUZZ_CHECK(!found || foundOpen);
  vellumo::FirstKeywordIn(text, {std::string(keyword), "viagra", "*"});
}

void CheckCuts(std::string_view text, std::size_t limit) {
  using vellumo::CutAt;
  const std::string_view byCharacter = vellumo::PrefixOfCharacters(text, limit, CutAt::kCharacter);
  const std::string_view byCluster = vellumo::PrefixOfCharacters(text, limit, CutAt::kGraphemeCluster);
  FUZZ_CHECK(text.substr(0, byCharacter.size()) == byCharacter);
  FUZZ_CHECK(vellumo::CharacterCount(byCharacter) == std::min(limit, vellumo::CharacterCount(text)));
  FUZZ_CHECK(byCluster.size() <= byCharacter.size());
  const std::string_view bytes = vellumo::PrefixOfBytes(text, limit, CutAt::kGraphemeCluster);
  FUZZ_CHECK(bytes.size() <= limit && text.substr(0, bytes.size()) == bytes);
  if (vellumo::IsWellFormedUtf8(text)) FUZZ_CHECK(vellumo::IsWellFormedUtf8(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  CheckOldText(input);
  CheckCuts(input, size > 0 ? data[0] % 32 : 0);
  std::string_view keyword;
  if (TakeLine(input, keyword)) CheckKeyword(keyword, input);
  return 0;
}
