// A hand-written reader with one position and one line counter, walking the
// text once. Each step either moves on or records the first fault and stops;
// nothing is kept from a text that fails.
#include "text/flat_json.h"

#include <array>

#include "text/charset.h"
#include "text/format.h"
#include "text/number.h"

namespace vellumo {
namespace {

// Skipped only at the very start, before CheckUtf8, so the check and the line count begin after
// it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kLoneSurrogate =
    "a \\u escape holds half a character (a lone surrogate)";

// The single-letter escapes, both ways.
struct Escape {
  char letter;
  char character;
};
// ReadEscape reads this table from letter to character and JsonString from character to letter;
// JsonString skips the '/' row, so a slash is written bare although "\/" is read.
constexpr std::array<Escape, 8> kEscapes = {{
    {'"', '"'},
    {'\\', '\\'},
    {'/', '/'},
    {'b', '\b'},
    {'f', '\f'},
    {'n', '\n'},
    {'r', '\r'},
    {'t', '\t'},
}};

// Fills the caller's FlatJsonError only through Fail, and each step that gets false returns false
// at once, so Fail runs once and its record is the first fault.
class Reader {
 public:
  Reader(std::string_view text, FlatJsonError& error) : text_(text), error_(error) {}

  bool ReadArray(std::vector<FlatJsonObject>& objects) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      position_ = kByteOrderMark.size();
    }
    if (!CheckUtf8()) return false;
    SkipSpace();
    if (!Take('[')) return Fail("the file does not begin with \"[\": it is not a list of entries");
    SkipSpace();
    // An empty list, "[]", gives no objects.
    if (!Take(']')) {
      do {
        SkipSpace();
        // Set before the read so a fault inside names this entry, counted from 1; the object is
        // added before it is read, so a failed read leaves a partial one behind.
        entry_ = static_cast<int>(objects.size()) + 1;
        objects.emplace_back();
        if (!ReadObject(objects.back())) return false;
        SkipSpace();
      } while (Take(','));
      // Reset so a fault after the last entry, such as a missing "]", is reported outside any
      // object; a comma before "]" has already failed above as an entry that is not an object.
      entry_ = 0;
      if (!Take(']')) {
        return Fail(AtEnd() ? "the file ends before the list is closed with \"]\""
                            : "expected \",\" or \"]\" after an entry");
      }
    }
    SkipSpace();
    if (!AtEnd()) return Fail("there is more after the closing \"]\"");
    return true;
  }

 private:
  bool ReadObject(FlatJsonObject& object) {
    // The lines up to the "{" are already counted by the SkipSpace before the call.
    object.line = line_;
    if (!Take('{')) return Fail("an entry must be an object, written {\"key\": \"text\", ...}");
    SkipSpace();
    if (Take('}')) return true;
    do {
      SkipSpace();
      std::string key;
      std::string value;
      // Both keys and values must open with a quote, which is what refuses numbers, null, true,
      // false and nested objects or arrays.
      if (Peek() != '"') return Fail("expected a field name in quotes");
      if (!ReadString(key)) return false;
      SkipSpace();
      if (!Take(':')) return Fail(Format("expected \":\" after \"%s\"", key));
      SkipSpace();
      if (Peek() != '"') return Fail(Format("the value of \"%s\" is not a text in quotes", key));
      if (!ReadString(value)) return false;
      // A linear scan of the members read so far, done after the value, so the line reported is
      // the value's.
      for (const auto& member : object.members) {
        if (member.first == key) return Fail(Format("\"%s\" is given twice", key));
      }
      object.members.emplace_back(std::move(key), std::move(value));
      SkipSpace();
    } while (Take(','));
    if (!Take('}')) {
      return Fail(AtEnd() ? "the file ends inside an entry"
                          : "expected \",\" or \"}\" in an entry");
    }
    return true;
  }

  // At the opening quote.
  bool ReadString(std::string& out) {
    ++position_;
    for (;;) {
      if (AtEnd()) return Fail("the file ends inside a text");
      const char c = text_[position_];
      if (c == '"') {
        ++position_;
        return true;
      }
      // Refusing raw control bytes keeps line breaks out of texts, so line_ needs counting only in
      // SkipSpace.
      if (static_cast<unsigned char>(c) < 0x20) {
        return Fail(
            "a text holds a raw control character (a line break or a TAB is written \\n or \\t)");
      }
      // Bytes from 0x80 up are copied one by one; CheckUtf8 has already proved them whole
      // sequences.
      if (c != '\\') {
        out.push_back(c);
        ++position_;
        continue;
      }
      ++position_;
      if (!ReadEscape(out)) return false;
    }
  }

  // After the backslash.
  bool ReadEscape(std::string& out) {
    if (AtEnd()) return Fail("the file ends inside a text");
    const char letter = text_[position_++];
    for (const Escape& escape : kEscapes) {
      if (escape.letter == letter) {
        out.push_back(escape.character);
        return true;
      }
    }
    if (letter != 'u') {
      return Fail(Format("\"\\%s\" is not an escape JSON knows", std::string(1, letter)));
    }
    char32_t unit = 0;
    if (!ReadHexUnit(unit)) return false;
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      return Fail(kLoneSurrogate);
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      char32_t low = 0;
      if (text_.substr(position_, 2) != "\\u") {
        return Fail(kLoneSurrogate);
      }
      position_ += 2;
      if (!ReadHexUnit(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) {
        return Fail(kLoneSurrogate);
      }
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    // The value is never a surrogate and at most 0x10FFFF here, so AppendUtf8 never substitutes
    // U+FFFD.
    AppendUtf8(out, unit);
    return true;
  }

  bool ReadHexUnit(char32_t& unit) {
    // Checked first, so the loop cannot index past the end.
    if (text_.size() - position_ < 4) return Fail("a \\u escape needs four hexadecimal digits");
    unit = 0;
    for (int n = 0; n < 4; ++n) {
      const char c = text_[position_++];
      int digit = -1;
      if (c >= '0' && c <= '9') digit = c - '0';
      if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
      if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
      if (digit < 0) return Fail("a \\u escape needs four hexadecimal digits");
      unit = unit * 16 + static_cast<char32_t>(digit);
    }
    return true;
  }

  // Checked once before reading, so that every text read is whole UTF-8.
  bool CheckUtf8() {
    // Counts lines as it goes, so a bad byte is reported on its own line; on success the count and
    // position are put back for the real read.
    const std::size_t start = position_;
    std::size_t at = position_;
    while (at < text_.size()) {
      char32_t ignored = 0;
      if (text_[at] == '\n') ++line_;
      if (!DecodeUtf8(text_, at, ignored)) return Fail("the file is not valid UTF-8");
    }
    line_ = 1;
    position_ = start;
    return true;
  }

  void SkipSpace() {
    while (!AtEnd()) {
      const char c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      if (c == '\n') ++line_;
      ++position_;
    }
  }

  bool Take(char c) {
    if (Peek() != c) return false;
    ++position_;
    return true;
  }
  // At the end this gives '\0', which no caller is looking for, so the end reads as a mismatch.
  char Peek() const { return AtEnd() ? '\0' : text_[position_]; }
  bool AtEnd() const { return position_ >= text_.size(); }

  bool Fail(std::string_view message) {
    error_.entry = entry_;
    error_.line = line_;
    error_.message = std::string(message);
    return false;
  }

  std::string_view text_;
  FlatJsonError& error_;
  std::size_t position_ = 0;
  int line_ = 1;
  int entry_ = 0;
};

}  // namespace

bool ReadFlatJsonArray(std::string_view text, std::vector<FlatJsonObject>& objects,
                       FlatJsonError& error) {
  // Cleared first, so a reused vector holds only this text's objects.
  objects.clear();
  Reader reader(text, error);
  return reader.ReadArray(objects);
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  out.reserve(utf8.size() + 2);
  std::size_t position = 0;
  while (position < utf8.size()) {
    // Every escape character is ASCII, so one byte is tested before anything is decoded.
    const char c = utf8[position];
    bool escaped = false;
    for (const Escape& escape : kEscapes) {
      if (escape.character == c && c != '/') {
        out.push_back('\\');
        out.push_back(escape.letter);
        escaped = true;
        break;
      }
    }
    if (escaped) {
      ++position;
      continue;
    }
    std::size_t next = position;
    char32_t codePoint = 0;
    // Each byte that starts no well-formed sequence gives its own U+FFFD, and only that byte is
    // skipped.
    if (!DecodeUtf8(utf8, next, codePoint)) {
      out += "\xEF\xBF\xBD";  // not UTF-8: the replacement character
      ++position;
      continue;
    }
    const bool control = codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F) ||
                         codePoint == 0x2028 || codePoint == 0x2029;
    if (control) {
      out += "\\u" + HexText(codePoint, 4);
    } else {
      // Copies the character's own bytes, up to where DecodeUtf8 stopped.
      out.append(utf8.substr(position, next - position));
    }
    position = next;
  }
  out.push_back('"');
  return out;
}

}  // namespace vellumo
