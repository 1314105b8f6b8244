#pragma once
// Texts in UTF-8: what people write (names, e-mail addresses, messages, book
// titles, settings values, list lines) is kept and shown as UTF-8. These are
// the pure functions every part of the program uses on such texts: whether
// a text is well-formed, how a text from a client is taken in, the one
// normal form (NFC) texts are kept in, the folding that matching compares,
// counting and cutting by characters, and the direction a text starts in.
// The Unicode data behind them (normalisation, case folding, categories,
// grapheme clusters, bidirectional classes) is utf8proc's.
//
// A "character" here is a code point. Limits are counted in characters, so
// that a form's maxlength, which browsers count in UTF-16 code units (never
// fewer than the code points), never lets through more than the program
// takes.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// One character of a text as read at a byte position. A byte that begins no
// well-formed sequence (a stray continuation byte, an overlong form, a
// surrogate, a value past U+10FFFF, a sequence cut short) is a character of
// its own: one byte long, read as U+FFFD, not well-formed. The position
// must lie inside the text.
struct Utf8Character {
  char32_t codePoint = 0;
  std::size_t size = 0;
  bool wellFormed = true;
};
Utf8Character CharacterAt(std::string_view text, std::size_t position);

// Whether the whole text is well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view text);
// The offset of the first byte that begins no well-formed character, or
// std::string_view::npos for a well-formed text.
std::size_t FirstMalformedByte(std::string_view text);
// The text with every byte that begins no well-formed character replaced by
// U+FFFD: what a browser shows of it, and always well-formed.
std::string RepairedUtf8(std::string_view text);

// C0 controls, DEL and C1 controls.
bool IsControlCharacter(char32_t codePoint);

// What kind of field a text from a client was typed into. A one-line field
// (a name, an e-mail address, a title) holds no control character at all; a
// message may hold line ends and tabs.
enum class TextField { kSingleLine, kMultiLine };

struct ClientText {
  bool accepted = false;
  // When accepted: the text to use, in NFC. When refused: the text made
  // safe to give back in the form (malformed bytes as U+FFFD, refused
  // control characters left out), so the writer loses nothing else.
  std::string text;
  // Why it was refused, a phrase to follow the field's name: "is not valid
  // UTF-8", "holds the control character U+0007".
  std::string problem;
};

// Takes in a text a client sent. Text that is not well-formed UTF-8 is
// refused; so is one holding a C0 or C1 control character or DEL other than
// TAB, LF and CR. In a one-line field, CR and LF are left out (as browsers do
// with a one-line box) and a TAB becomes a space; a message keeps them.
// Noncharacters and characters not yet assigned are taken as they are. An
// accepted text comes back in NFC.
ClientText TakeClientText(std::string_view sent, TextField field);

// The text in Normalization Form C, so that one word typed two ways (a
// precomposed letter or a letter and a combining mark) is stored as one.
// Malformed bytes become U+FFFD first.
std::string NormalizedNfc(std::string_view text);

// The text as matching compares it: NFC with full Unicode case folding, so
// "КАЗИНО" and "казино" fold alike, "ΚΑΖΊΝΟ" and "καζίνο", and "Straße" and
// "STRASSE" (both "strasse"). No compatibility mapping: "ﬁ" and "fi" stay
// different. Malformed bytes become U+FFFD first.
std::string FoldedForMatching(std::string_view text);

// The number of characters (code points; a malformed byte counts as one).
std::size_t CharacterCount(std::string_view text);

// Where a cut may fall: after any character, or only between grapheme
// clusters, so that a letter keeps its combining marks and an emoji with a
// skin tone, a family joined by ZWJs or a flag stays whole. The program's
// limits cut at grapheme clusters; the cut at characters is there for a
// caller that must fill a field exactly, as long as a character fits.
enum class CutAt { kCharacter, kGraphemeCluster };

// The longest prefix of at most limit characters that ends where the
// boundary allows. A text within the limit comes back whole.
std::string_view PrefixOfCharacters(std::string_view text, std::size_t limit, CutAt boundary);
// The longest prefix of at most limit bytes that ends where the boundary
// allows, never inside a character.
std::string_view PrefixOfBytes(std::string_view text, std::size_t limit, CutAt boundary);

// The direction of a text's first strong character (Unicode's
// bidirectional classes L, R and AL; characters inside isolates passed
// over), for places where dir="auto" does not reach, such as the feed or a
// mail. Neutral when the text holds no strong character.
enum class TextDirection { kNeutral, kLeftToRight, kRightToLeft };
TextDirection FirstStrongDirection(std::string_view text);
bool StartsRightToLeft(std::string_view text);

}  // namespace vellumo
