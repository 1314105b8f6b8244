#pragma once
// How the settings reader sees the bytes of a settings file. The reader and
// the writer share this one view, so whatever the writer changes is exactly
// what the next read finds, even in a hand-edited file with odd lines.
//
// The reader takes a file in pieces of at most 255 bytes, each ending after
// an LF or at the 255th byte, the way a line is read into a 256-byte buffer;
// the rest of a longer physical line is read as a line of its own. A piece
// holding a NUL byte ends, for the reader, at that byte. Each piece is then
// cleaned: trailing spaces, then trailing LFs, then trailing CRs removed.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumo {

constexpr std::size_t kIniPieceLength = 255;

// One line as the reader sees it: bytes [start, end) of the file, of which
// the first textLength bytes are its cleaned text.
struct IniLine {
  std::size_t start = 0;
  std::size_t end = 0;
  std::size_t textLength = 0;
};

std::vector<IniLine> SplitIniLines(std::string_view bytes);

inline std::string_view IniLineText(std::string_view bytes, const IniLine& line) {
  return bytes.substr(line.start, line.textLength);
}

// Whether the piece ends its physical line (its last byte is an LF).
bool EndsPhysicalLine(std::string_view bytes, const IniLine& line);

// The section a header line opens: "[", a name, "]" with at least one
// character between the brackets; the name is trimmed of spaces. Nothing for
// any other line, a header with a space before its "[" included.
std::optional<std::string_view> IniSectionName(std::string_view text);

// Whether the line ends the section being scanned: any line that starts
// with "[", a header or not.
inline bool EndsIniSection(std::string_view text) { return !text.empty() && text[0] == '['; }

// The value of the line when it sets the key: leading spaces dropped, the
// first "=" right after as many characters as the key has, those characters
// equal to the key without regard to case. A ";" starts a comment: the value
// ends before it and loses its surrounding spaces.
std::optional<std::string_view> IniKeyValue(std::string_view text, std::string_view key);

// The index of the first line that opens the section (by name, without regard
// to case), or nothing.
std::optional<std::size_t> FindIniSection(std::string_view bytes, const std::vector<IniLine>& lines,
                                          std::string_view section, std::size_t from = 0);

// The index of the line that ends the section whose header is at the given
// index, or lines.size() when it runs to the end of the file.
std::size_t IniSectionEnd(std::string_view bytes, const std::vector<IniLine>& lines,
                          std::size_t header);

// The value of the key in the section whose header is at the given index: the
// first line of the key before the section ends, or nothing.
std::optional<std::string_view> FindIniValue(std::string_view bytes,
                                             const std::vector<IniLine>& lines,
                                             std::size_t header, std::string_view key);

}  // namespace vellumo
