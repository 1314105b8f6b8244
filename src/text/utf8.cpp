#include "text/utf8.h"

#include <utf8proc.h>

#include <optional>
#include <vector>

#include "text/charset.h"
#include "text/format.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr unsigned char kFirstNonAscii = 0x80;
// Every character below U+0300 (UTF-8 lead bytes up to 0xCB) is a starter
// that nothing before it composes with and that decomposes to nothing NFC
// keeps apart: a well-formed text of such bytes only is already in NFC.
constexpr unsigned char kFirstByteNfcMayChange = 0xCC;

constexpr utf8proc_option_t kNfcOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE);
constexpr utf8proc_option_t kFoldOptions =
    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE | UTF8PROC_CASEFOLD);

bool IsAsciiText(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= kFirstNonAscii) return false;
  }
  return true;
}

bool HasNoByteFrom(std::string_view text, unsigned char first) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= first) return false;
  }
  return true;
}

// The well-formed text mapped by utf8proc: decomposed into code points in a
// buffer of our own (grown once when a decomposition needs more room),
// then composed and encoded again in place.
std::string Mapped(std::string_view wellFormed, utf8proc_option_t options) {
  if (wellFormed.empty()) return std::string();
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(wellFormed.data());
  const auto length = static_cast<utf8proc_ssize_t>(wellFormed.size());
  std::vector<utf8proc_int32_t> buffer(wellFormed.size());
  utf8proc_ssize_t count = utf8proc_decompose(bytes, length, buffer.data(),
                                              static_cast<utf8proc_ssize_t>(buffer.size()), options);
  if (count > static_cast<utf8proc_ssize_t>(buffer.size())) {
    buffer.resize(static_cast<std::size_t>(count));
    count = utf8proc_decompose(bytes, length, buffer.data(), count, options);
  }
  // Well-formed input with these options cannot fail; were it to, the text
  // is better kept as it came than lost.
  if (count < 0) return std::string(wellFormed);
  const utf8proc_ssize_t encoded = utf8proc_reencode(buffer.data(), count, options);
  if (encoded < 0) return std::string(wellFormed);
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(encoded));
}

bool GraphemeBreak(char32_t before, char32_t after, utf8proc_int32_t& state) {
  return utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(before),
                                          static_cast<utf8proc_int32_t>(after), &state);
}

// The end of the longest prefix whose characters all pass fits(count of
// characters, end in bytes) and that ends where the boundary allows.
template <class Fits>
std::string_view Prefix(std::string_view text, CutAt boundary, Fits fits) {
  std::size_t cut = 0;
  std::size_t count = 0;
  utf8proc_int32_t state = 0;
  char32_t previous = 0;
  for (std::size_t position = 0; position < text.size();) {
    const Utf8Character c = CharacterAt(text, position);
    // Between clusters, the break test runs for every pair in turn, so that
    // its state follows the text.
    if (position == 0 || boundary == CutAt::kCharacter ||
        GraphemeBreak(previous, c.codePoint, state)) {
      cut = position;
    }
    ++count;
    position += c.size;
    if (!fits(count, position)) return text.substr(0, cut);
    previous = c.codePoint;
  }
  return text;
}

// The cut for a text whose first limit + 1 bytes are ASCII, where a
// character is a byte and the only cluster of two is CR LF; nothing when the
// text is not so.
bool AsciiPrefix(std::string_view text, std::size_t limit, CutAt boundary, std::string_view& prefix) {
  if (limit == 0 || !IsAsciiText(text.substr(0, limit + 1))) return false;
  std::size_t cut = limit;
  if (boundary == CutAt::kGraphemeCluster && text[limit - 1] == '\r' && text[limit] == '\n') --cut;
  prefix = text.substr(0, cut);
  return true;
}

}  // namespace

Utf8Character CharacterAt(std::string_view text, std::size_t position) {
  const unsigned char lead = static_cast<unsigned char>(text[position]);
  if (lead < kFirstNonAscii) return Utf8Character{lead, 1, true};
  std::size_t next = position;
  char32_t codePoint = 0;
  if (!DecodeUtf8(text, next, codePoint)) return Utf8Character{kReplacementCharacter, 1, false};
  return Utf8Character{codePoint, next - position, true};
}

std::size_t FirstMalformedByte(std::string_view text) {
  for (std::size_t position = 0; position < text.size();) {
    if (static_cast<unsigned char>(text[position]) < kFirstNonAscii) {
      ++position;
      continue;
    }
    const Utf8Character c = CharacterAt(text, position);
    if (!c.wellFormed) return position;
    position += c.size;
  }
  return std::string_view::npos;
}

bool IsWellFormedUtf8(std::string_view text) {
  return FirstMalformedByte(text) == std::string_view::npos;
}

std::string RepairedUtf8(std::string_view text) {
  std::size_t bad = FirstMalformedByte(text);
  if (bad == std::string_view::npos) return std::string(text);
  std::string out(text.substr(0, bad));
  out.reserve(text.size() + 2);
  for (std::size_t position = bad; position < text.size();) {
    const Utf8Character c = CharacterAt(text, position);
    if (c.wellFormed) {
      out.append(text.substr(position, c.size));
    } else {
      AppendUtf8(out, kReplacementCharacter);
    }
    position += c.size;
  }
  return out;
}

bool IsControlCharacter(char32_t codePoint) {
  return codePoint < 0x20 || (codePoint >= 0x7F && codePoint <= 0x9F);
}

ClientText TakeClientText(std::string_view sent, TextField field) {
  ClientText taken;
  std::string kept;
  kept.reserve(sent.size());
  bool malformed = false;
  std::optional<char32_t> refusedControl;
  for (std::size_t position = 0; position < sent.size();) {
    const Utf8Character c = CharacterAt(sent, position);
    const std::string_view bytes = sent.substr(position, c.size);
    position += c.size;
    if (!c.wellFormed) {
      malformed = true;
      AppendUtf8(kept, kReplacementCharacter);
    } else if (c.codePoint == '\t' || c.codePoint == '\n' || c.codePoint == '\r') {
      if (field == TextField::kMultiLine) {
        kept.append(bytes);
      } else if (c.codePoint == '\t') {
        kept.push_back(' ');
      }
    } else if (IsControlCharacter(c.codePoint)) {
      if (!refusedControl) refusedControl = c.codePoint;
    } else {
      kept.append(bytes);
    }
  }
  if (malformed) {
    taken.problem = "is not valid UTF-8";
  } else if (refusedControl) {
    taken.problem = Format("holds the control character U+%s", HexText(*refusedControl, 4));
  }
  taken.accepted = taken.problem.empty();
  taken.text = taken.accepted ? NormalizedNfc(kept) : std::move(kept);
  return taken;
}

std::string NormalizedNfc(std::string_view text) {
  const bool wellFormed = IsWellFormedUtf8(text);
  if (wellFormed && HasNoByteFrom(text, kFirstByteNfcMayChange)) return std::string(text);
  return wellFormed ? Mapped(text, kNfcOptions) : Mapped(RepairedUtf8(text), kNfcOptions);
}

std::string FoldedForMatching(std::string_view text) {
  // ASCII folds to its lower case and is its own NFC.
  if (IsAsciiText(text)) return ToLowerText(text);
  return IsWellFormedUtf8(text) ? Mapped(text, kFoldOptions) : Mapped(RepairedUtf8(text), kFoldOptions);
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t position = 0; position < text.size(); ++count) {
    position += CharacterAt(text, position).size;
  }
  return count;
}

std::string_view PrefixOfCharacters(std::string_view text, std::size_t limit, CutAt boundary) {
  std::string_view prefix;
  if (text.size() <= limit) return text;
  if (AsciiPrefix(text, limit, boundary, prefix)) return prefix;
  return Prefix(text, boundary, [limit](std::size_t count, std::size_t) { return count <= limit; });
}

std::string_view PrefixOfBytes(std::string_view text, std::size_t limit, CutAt boundary) {
  std::string_view prefix;
  if (text.size() <= limit) return text;
  if (AsciiPrefix(text, limit, boundary, prefix)) return prefix;
  return Prefix(text, boundary, [limit](std::size_t, std::size_t end) { return end <= limit; });
}

// Like a browser's dir="auto", the look goes on past line ends: a message's
// direction is that of its first strong character, whatever line it is on.
TextDirection FirstStrongDirection(std::string_view text) {
  int isolates = 0;
  for (std::size_t position = 0; position < text.size();) {
    const Utf8Character c = CharacterAt(text, position);
    position += c.size;
    switch (utf8proc_get_property(static_cast<utf8proc_int32_t>(c.codePoint))->bidi_class) {
      case UTF8PROC_BIDI_CLASS_LRI:
      case UTF8PROC_BIDI_CLASS_RLI:
      case UTF8PROC_BIDI_CLASS_FSI: ++isolates; break;
      case UTF8PROC_BIDI_CLASS_PDI:
        if (isolates > 0) --isolates;
        break;
      case UTF8PROC_BIDI_CLASS_L:
        if (isolates == 0) return TextDirection::kLeftToRight;
        break;
      case UTF8PROC_BIDI_CLASS_R:
      case UTF8PROC_BIDI_CLASS_AL:
        if (isolates == 0) return TextDirection::kRightToLeft;
        break;
      default: break;
    }
  }
  return TextDirection::kNeutral;
}

bool StartsRightToLeft(std::string_view text) {
  return FirstStrongDirection(text) == TextDirection::kRightToLeft;
}

}  // namespace vellumo
