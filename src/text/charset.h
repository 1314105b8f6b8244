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

// Reads one character of well-formed UTF-8 at position and moves past it.
// False at a malformed sequence (an overlong form, a surrogate, a value past
// U+10FFFF, a cut-off sequence); the position is then left where it was.
bool DecodeUtf8(std::string_view text, std::size_t& position, char32_t& codePoint);

}  // namespace vellumo
