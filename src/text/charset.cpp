#include "text/charset.h"

#include <array>
#include <charconv>

#include "text/format.h"
#include "text/number.h"
#include "text/text.h"
#include "text/utf8.h"

namespace vellumo {
namespace {

// The characters of the bytes 0x80 ... 0x9F, in byte order.
constexpr std::array<char32_t, 32> kHighControlRange = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};
constexpr unsigned char kFirstTableByte = 0x80;

// The byte that stands for the character; false when none does.
bool ByteOf(char32_t codePoint, unsigned char& byte) {
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    byte = static_cast<unsigned char>(codePoint);
    return true;
  }
  for (std::size_t n = 0; n < kHighControlRange.size(); ++n) {
    if (kHighControlRange[n] == codePoint) {
      byte = static_cast<unsigned char>(kFirstTableByte + n);
      return true;
    }
  }
  return false;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

constexpr char32_t kLastCodePoint = 0x10FFFF;
constexpr char32_t kFirstCharacterWithoutByte = 0x100;
// No character (U+10FFFF is 1114111) has more decimal digits than this.
constexpr std::size_t kMaxReferenceDigits = 7;
constexpr std::string_view kAmpersandReference = "&#38;";
constexpr std::string_view kAmpersandReferenceTail = "#38;";

bool IsSurrogate(char32_t codePoint) { return codePoint >= 0xD800 && codePoint <= 0xDFFF; }

// Whether a browser posting a windows-1252 form writes the character as a
// reference: a character that windows-1252 has no byte for, apart from the
// C1 controls (which no browser writes into a form).
bool IsBrowserReferenceValue(char32_t codePoint) {
  unsigned char byte = 0;
  return codePoint >= kFirstCharacterWithoutByte && codePoint <= kLastCodePoint &&
         !IsSurrogate(codePoint) && !ByteOf(codePoint, byte);
}

// The length of "#N;" at position (decimal, no leading zero, at most
// kMaxReferenceDigits digits), with N in value; 0 when none stands there.
std::size_t DecimalReferenceTail(std::string_view text, std::size_t position, char32_t& value) {
  std::size_t at = position;
  if (at >= text.size() || text[at] != '#') return 0;
  ++at;
  if (at >= text.size() || text[at] == '0') return 0;
  char32_t number = 0;
  const std::size_t firstDigit = at;
  for (; at < text.size() && IsDigitAscii(text[at]); ++at) {
    if (at - firstDigit == kMaxReferenceDigits) return 0;
    number = number * 10 + static_cast<char32_t>(text[at] - '0');
  }
  if (at == firstDigit || at >= text.size() || text[at] != ';') return 0;
  value = number;
  return at + 1 - position;
}

// The length of the "#N;" of a browser-made reference at position, or 0.
std::size_t BrowserReferenceTail(std::string_view text, std::size_t position, char32_t& value) {
  const std::size_t length = DecimalReferenceTail(text, position, value);
  return length > 0 && IsBrowserReferenceValue(value) ? length : 0;
}

// Whether the text at position is an "&" written as "&#38;" so that what
// follows stays as typed: "&#38;", any number of "#38;", then the "#N;" of
// a browser-made reference.
bool IsWrittenAmpersand(std::string_view text, std::size_t position) {
  if (text.substr(position, kAmpersandReference.size()) != kAmpersandReference) return false;
  std::size_t at = position + kAmpersandReference.size();
  while (text.substr(at, kAmpersandReferenceTail.size()) == kAmpersandReferenceTail) {
    at += kAmpersandReferenceTail.size();
  }
  char32_t ignored = 0;
  return BrowserReferenceTail(text, at, ignored) > 0;
}

}  // namespace

char32_t Windows1252CodePoint(unsigned char byte) {
  if (byte >= kFirstTableByte && byte < kFirstTableByte + kHighControlRange.size()) {
    return kHighControlRange[byte - kFirstTableByte];
  }
  return byte;
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(c)));
  return out;
}

bool Utf8ToWindows1252(std::string_view utf8, std::string& bytes, std::string& problem) {
  bytes.clear();
  bytes.reserve(utf8.size());
  std::size_t position = 0;
  while (position < utf8.size()) {
    char32_t codePoint = 0;
    if (!DecodeUtf8(utf8, position, codePoint)) {
      problem = "is not valid UTF-8";
      return false;
    }
    unsigned char byte = 0;
    if (!ByteOf(codePoint, byte)) {
      problem = Format("holds U+%s, which windows-1252 cannot store", HexText(codePoint, 4));
      return false;
    }
    bytes.push_back(static_cast<char>(byte));
  }
  return true;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
  if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) codePoint = 0xFFFD;
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | (codePoint >> 6));
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    put(0xE0 | (codePoint >> 12));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | (codePoint >> 18));
    put(0x80 | ((codePoint >> 12) & 0x3F));
    put(0x80 | ((codePoint >> 6) & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
}

// The lead byte tells the length and its own bits; the smallest value of
// each length rules out overlong forms.
bool DecodeUtf8(std::string_view text, std::size_t& position, char32_t& codePoint) {
  struct Form {
    unsigned char mask;
    unsigned char lead;
    std::size_t length;
    char32_t smallest;
  };
  constexpr std::array<Form, 4> kForms = {{
      {0x80, 0x00, 1, 0x0},
      {0xE0, 0xC0, 2, 0x80},
      {0xF0, 0xE0, 3, 0x800},
      {0xF8, 0xF0, 4, 0x10000},
  }};
  if (position >= text.size()) return false;
  const unsigned char lead = static_cast<unsigned char>(text[position]);
  for (const Form& form : kForms) {
    if ((lead & form.mask) != form.lead) continue;
    if (text.size() - position < form.length) return false;
    char32_t value = lead & static_cast<unsigned char>(~form.mask);
    for (std::size_t n = 1; n < form.length; ++n) {
      const unsigned char next = static_cast<unsigned char>(text[position + n]);
      if (!IsContinuation(next)) return false;
      value = (value << 6) | (next & 0x3F);
    }
    if (value < form.smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    codePoint = value;
    position += form.length;
    return true;
  }
  return false;
}

void AppendDecimalReference(std::string& out, char32_t codePoint) {
  std::array<char, 16> digits{};
  const std::to_chars_result written = std::to_chars(
      digits.data(), digits.data() + digits.size(), static_cast<unsigned long>(codePoint));
  out += "&#";
  out.append(digits.data(), written.ptr);
  out += ';';
}

std::string OldTextToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t position = 0; position < bytes.size();) {
    if (bytes[position] == '&') {
      char32_t value = 0;
      if (const std::size_t tail = BrowserReferenceTail(bytes, position + 1, value)) {
        AppendUtf8(out, value);
        position += 1 + tail;
        continue;
      }
      if (IsWrittenAmpersand(bytes, position)) {
        out += '&';
        position += kAmpersandReference.size();
        continue;
      }
    }
    AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(bytes[position])));
    ++position;
  }
  return out;
}

// The checks on an "&" read the UTF-8 text itself: what follows an "&" in a
// reference is ASCII, which the writer copies as it is, and everything the
// writer adds begins with an "&". So the reader meets after each "&" exactly
// the characters that the writer looked at.
std::string Utf8ToOldText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t position = 0; position < utf8.size();) {
    const Utf8Character c = CharacterAt(utf8, position);
    char32_t ignored = 0;
    unsigned char byte = 0;
    if (c.codePoint == '&' && (BrowserReferenceTail(utf8, position + 1, ignored) > 0 ||
                               IsWrittenAmpersand(utf8, position))) {
      out += kAmpersandReference;
    } else if (ByteOf(c.codePoint, byte)) {
      out.push_back(static_cast<char>(byte));
    } else {
      AppendDecimalReference(out, IsControlCharacter(c.codePoint) ? kReplacementCharacter : c.codePoint);
    }
    position += c.size;
  }
  return out;
}

std::string LooksLikeUtf8OrWindows1252(std::string_view line) {
  return IsWellFormedUtf8(line) ? std::string(line) : Windows1252ToUtf8(line);
}

}  // namespace vellumo
