#include "settings/ini_edit.h"

#include <vector>

#include "settings/ini_lines.h"

namespace vellumo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kLineBreakers("\r\n\0", 3);

bool HasLineBreaker(std::string_view text) {
  return text.find_first_of(kLineBreakers) != std::string_view::npos;
}

std::string KeyLine(std::string_view key, std::string_view value) {
  std::string line(key);
  line += '=';
  line += value;
  if (line.size() > kIniPieceLength) line.resize(kIniPieceLength);
  line += kLineEnd;
  return line;
}

std::string Splice(std::string_view bytes, std::size_t start, std::size_t end,
                   std::string_view replacement) {
  std::string out;
  out.reserve(bytes.size() - (end - start) + replacement.size());
  out.append(bytes.substr(0, start));
  out.append(replacement);
  out.append(bytes.substr(end));
  return out;
}

// The file with its last line ended by "\r\n", ready for a line after it. A
// last line without an LF may end in anything the reader cleans away (spaces,
// CRs, "\r " from a hand edit): those bytes go, since an LF put after them
// would make them part of the value ("True\r " then reads as "True\r "). A
// last piece holding a NUL keeps its bytes, since the reader stops at the NUL
// whatever follows it.
std::string EndLastLine(std::string_view bytes, const std::vector<IniLine>& lines) {
  if (lines.empty() || EndsPhysicalLine(bytes, lines.back())) return std::string(bytes);
  const IniLine& last = lines.back();
  std::string_view piece = bytes.substr(last.start, last.end - last.start);
  std::size_t readEnd = piece.find('\0') == std::string_view::npos ? last.start + last.textLength
                                                                    : last.end;
  std::string out(bytes.substr(0, readEnd));
  out += kLineEnd;
  return out;
}

std::string AddSection(std::string_view bytes, const std::vector<IniLine>& lines,
                       std::string_view section, std::string_view key, std::string_view value) {
  std::string out = EndLastLine(bytes, lines);
  if (!out.empty()) out += kLineEnd;  // a blank line sets the new section apart
  out += '[';
  out += section;
  out += ']';
  out += kLineEnd;
  out += KeyLine(key, value);
  return out;
}

// Where a new key goes: after the last non-blank line of the section, and
// after the rest of that line's physical line as long as the rest still
// belongs to the section.
std::string AppendKey(std::string_view bytes, const std::vector<IniLine>& lines,
                      std::size_t lastText, std::size_t sectionEnd, std::string_view line) {
  std::size_t at = lastText;
  while (!EndsPhysicalLine(bytes, lines[at]) && at + 1 < sectionEnd) ++at;
  std::size_t offset = lines[at].end;
  if (offset == bytes.size()) return EndLastLine(bytes, lines) + std::string(line);
  return Splice(bytes, offset, offset, line);
}

std::string SetKey(std::string_view bytes, const std::vector<IniLine>& lines, std::size_t header,
                   std::string_view key, std::string_view value) {
  std::size_t end = IniSectionEnd(bytes, lines, header);
  std::size_t lastText = header;
  for (std::size_t i = header + 1; i < end; ++i) {
    std::string_view text = IniLineText(bytes, lines[i]);
    if (IniKeyValue(text, key)) return Splice(bytes, lines[i].start, lines[i].end, KeyLine(key, value));
    if (!text.empty()) lastText = i;
  }
  return AppendKey(bytes, lines, lastText, end, KeyLine(key, value));
}

std::string DeleteKey(std::string_view bytes, const std::vector<IniLine>& lines, std::size_t header,
                      std::string_view key) {
  std::size_t end = IniSectionEnd(bytes, lines, header);
  std::string out;
  out.reserve(bytes.size());
  std::size_t kept = 0;
  for (std::size_t i = header + 1; i < end; ++i) {
    if (!IniKeyValue(IniLineText(bytes, lines[i]), key)) continue;
    out.append(bytes.substr(kept, lines[i].start - kept));
    kept = lines[i].end;
  }
  out.append(bytes.substr(kept));
  return out;
}

std::string DeleteSections(std::string_view bytes, std::string_view section) {
  std::string out(bytes);
  for (;;) {
    std::vector<IniLine> lines = SplitIniLines(out);
    std::optional<std::size_t> header = FindIniSection(out, lines, section);
    if (!header) return out;
    std::size_t end = IniSectionEnd(out, lines, *header);
    std::size_t endOffset = end < lines.size() ? lines[end].start : out.size();
    out = Splice(out, lines[*header].start, endOffset, "");
  }
}

}  // namespace

bool IsWritableIniEntry(std::string_view section, std::string_view key, std::string_view value) {
  if (section.empty() || HasLineBreaker(section) || section.find(']') != std::string_view::npos ||
      section.front() == ' ' || section.back() == ' ' || section.size() + 2 > kIniPieceLength) {
    return false;
  }
  if (key.empty()) return true;
  if (HasLineBreaker(key) || key.find('=') != std::string_view::npos || key[0] == '[' ||
      key[0] == ' ' || key.size() + 1 > kIniPieceLength) {
    return false;
  }
  return !HasLineBreaker(value);
}

std::string EditIniText(std::string_view bytes, std::string_view section, std::string_view key,
                        std::string_view value) {
  if (key.empty()) return DeleteSections(bytes, section);
  std::vector<IniLine> lines = SplitIniLines(bytes);
  std::optional<std::size_t> header = FindIniSection(bytes, lines, section);
  if (value.empty()) return header ? DeleteKey(bytes, lines, *header, key) : std::string(bytes);
  if (!header) return AddSection(bytes, lines, section, key, value);
  return SetKey(bytes, lines, *header, key, value);
}

}  // namespace vellumo
