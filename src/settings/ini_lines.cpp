/*
 * Splits a settings file's bytes into the reader's pieces and looks sections and keys up in them.
 * SplitIniLines builds the IniLine index once; every other function takes that vector together
 * with the same bytes, which must not change in between. A section is found by its header line and
 * then scanned up to the next line starting with "[".
 */
#include "settings/ini_lines.h"

#include <algorithm>
#include <cstring>

#include "text/text.h"

namespace vellumo {

std::vector<IniLine> SplitIniLines(std::string_view bytes) {
  std::vector<IniLine> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    // A piece ends just after an LF within 255 bytes, otherwise at the limit: a 600-byte line with
    // no LF gives pieces [0,255), [255,510) and [510,600).
    std::size_t limit = std::min(bytes.size(), start + kIniPieceLength);
    const void* lf = std::memchr(bytes.data() + start, '\n', limit - start);
    std::size_t end = lf ? static_cast<const char*>(lf) - bytes.data() + 1 : limit;
    std::string_view text = BoundedText(bytes.substr(start, end - start), end - start);
    // The order matters: "a \r\n" loses no space (it ends in LF), then the LF, then the CR, and
    // leaves "a ".
    text = TrimRight(TrimRight(TrimRight(text, " "), "\n"), "\r");
    lines.push_back(IniLine{start, end, text.size()});
    start = end;
  }
  return lines;
}

bool EndsPhysicalLine(std::string_view bytes, const IniLine& line) {
  return line.end > line.start && bytes[line.end - 1] == '\n';
}

std::optional<std::string_view> IniSectionName(std::string_view text) {
  std::size_t close = text.find(']');
  // close < 2 rejects "[]", which has nothing between the brackets.
  if (text.empty() || text[0] != '[' || close == std::string_view::npos || close < 2) {
    return std::nullopt;
  }
  return Trim(text.substr(1, close - 1), " ");
}

std::optional<std::string_view> IniKeyValue(std::string_view text, std::string_view key) {
  text = TrimLeft(text, " ");
  // The first "=" must fall exactly at the key's length: for key "Title", "Titles=x" and "Title
  // =x" both fail.
  if (text.find('=') != key.size()) return std::nullopt;
  text = TrimRight(text, " ");
  if (!EqualsNoCase(text.substr(0, key.size()), key)) return std::nullopt;
  std::string_view value = text.substr(key.size() + 1);
  std::size_t comment = value.find(';');
  // With no ";" the value keeps any spaces after the "=": "Title= x" gives " x".
  if (comment == std::string_view::npos) return value;
  return Trim(value.substr(0, comment), " ");
}

std::optional<std::size_t> FindIniSection(std::string_view bytes, const std::vector<IniLine>& lines,
                                          std::string_view section, std::size_t from) {
  for (std::size_t i = from; i < lines.size(); ++i) {
    std::string_view text = IniLineText(bytes, lines[i]);
    // A "[" line that is no valid header is skipped here, but it still ends a section in
    // IniSectionEnd.
    if (!EndsIniSection(text)) continue;
    std::optional<std::string_view> name = IniSectionName(text);
    if (name && EqualsNoCase(*name, section)) return i;
  }
  return std::nullopt;
}

std::size_t IniSectionEnd(std::string_view bytes, const std::vector<IniLine>& lines,
                          std::size_t header) {
  std::size_t i = header + 1;
  while (i < lines.size() && !EndsIniSection(IniLineText(bytes, lines[i]))) ++i;
  return i;
}

std::optional<std::string_view> FindIniValue(std::string_view bytes,
                                             const std::vector<IniLine>& lines,
                                             std::size_t header, std::string_view key) {
  for (std::size_t i = header + 1; i < lines.size(); ++i) {
    std::string_view text = IniLineText(bytes, lines[i]);
    if (EndsIniSection(text)) break;
    if (std::optional<std::string_view> value = IniKeyValue(text, key)) return value;
  }
  return std::nullopt;
}

}  // namespace vellumo
