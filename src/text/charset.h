#pragma once
// The character set of stored texts. Records, settings and messages hold
// 8-bit text as the browser sent it; the pages declare no character set, so
// browsers read them as windows-1252, and that is what the bytes mean. Where
// a text leaves the program in a format that must be Unicode (the feed, the
// JSON and CSV exports) it goes through here, and comes back through here on
// import.
//
// The mapping is the one browsers use (the WHATWG encoding standard): bytes
// below 0x80 and from 0xA0 up are the same code point, 0x80 ... 0x9F follow
// its table, and the five bytes that table leaves undefined (0x81, 0x8D,
// 0x8F, 0x90, 0x9D) stand for the control characters of the same number. So
// every byte has a character and every such character one byte: a text goes
// to UTF-8 and back unchanged, whatever bytes it holds.
#include <string>
#include <string_view>

namespace vellumo {

// The Unicode character that a windows-1252 byte stands for.
char32_t Windows1252CodePoint(unsigned char byte);

// Every byte as its character, encoded as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);

// The UTF-8 text as windows-1252 bytes. False, with problem set to a short
// phrase for a message ("is not valid UTF-8", "holds U+0101, which
// windows-1252 cannot store"), when the text is not well-formed UTF-8 or
// holds a character that has no byte; bytes is then unspecified.
bool Utf8ToWindows1252(std::string_view utf8, std::string& bytes, std::string& problem);

// Appends the character as UTF-8 (a surrogate or a value past U+10FFFF
// appends U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// Appends the character as a decimal character reference ("&#1048;").
void AppendDecimalReference(std::string& out, char32_t codePoint);

// Reads one character of well-formed UTF-8 at position and moves past it.
// False at a malformed sequence (an overlong form, a surrogate, a value past
// U+10FFFF, a cut-off sequence); the position is then left where it was.
bool DecodeUtf8(std::string_view text, std::size_t& position, char32_t& codePoint);

// Old books. A book of the old format keeps its texts in windows-1252 as
// browsers posted them, and a browser posting a windows-1252 form writes a
// character the charset cannot hold as a decimal reference, "&#1048;" for
// "И". The reader below turns such references back into their characters and
// leaves every other "&" as it was typed; the writer is its inverse, for a
// post into a book that stays old until its owner converts it. Every text
// the writer writes, the reader reads back as it was (see "Old books:
// telling browser-made character references from typed ones" in
// docs/decisions.md).
//
// A reference "&#N;" (decimal, no leading zero, ';' at its end) is taken for
// a browser's when N is a character windows-1252 has no byte for: N of 256
// or more, no surrogate, at most U+10FFFF, and none of the characters of the
// bytes 0x80 ... 0x9F ("&#8364;" for the euro sign stays as typed: the
// browser would have sent byte 0x80). Such a reference is read as its
// character. "&#38;" is read as "&" when right after it comes "#N;" that
// would be read as a character, or more "#38;" and then such a "#N;": that
// is how the writer keeps a typed "&#1048;" as typed. Every other "&" (named
// references such as "&amp;", hexadecimal ones, "&#65;", leading zeros, no
// ';') stays as it is.

// Old stored bytes as UTF-8: windows-1252, with browser-made references
// turned into their characters.
std::string OldTextToUtf8(std::string_view bytes);

// UTF-8 text as the bytes of an old book: windows-1252, every character it
// cannot hold written as "&#N;", and every "&" that the reader would take
// for the start of a reference written as "&#38;" ("&#1048;" typed becomes
// "&#38;#1048;"). A C1 control that windows-1252 has no byte for (and that
// no client text may hold) and a malformed byte are written as U+FFFD.
std::string Utf8ToOldText(std::string_view utf8);

// A settings value or list line from a file written before texts were
// UTF-8, as UTF-8: a line that is well-formed UTF-8 is taken as it is (pure
// ASCII reads the same either way), any other is read as windows-1252. A
// windows-1252 line that happens to be well-formed UTF-8 as well ("Ã©") is
// taken for UTF-8; such byte pairs do not occur in words people write.
std::string LooksLikeUtf8OrWindows1252(std::string_view line);

}  // namespace vellumo
