/*
 * Escapes UTF-8 text for HTML and XML, and writes texts as decimal character references. Escaped
 * serves both escape functions: it copies each run of plain ASCII in one piece, then handles one
 * character at a time. One of the four special characters gets its kReferences entry, and bytes
 * that begin no well-formed character become U+FFFD. A character the markup allows keeps its own
 * bytes, and a character XML 1.0 forbids is dropped.
 */
#include "text/markup.h"

#include <algorithm>
#include <array>

#include "text/charset.h"
#include "text/utf8.h"

namespace vellumo {
namespace {

struct Reference {
  char character;
  std::string_view text;
};
constexpr std::array<Reference, 4> kReferences = {{
    {'&', "&amp;"},
    {'<', "&lt;"},
    {'>', "&gt;"},
    {'"', "&quot;"},
}};

enum class Markup { kHtml, kXml };

const Reference* ReferenceFor(char c) {
  const auto found = std::find_if(kReferences.begin(), kReferences.end(),
                                  [c](const Reference& r) { return r.character == c; });
  return found == kReferences.end() ? nullptr : &*found;
}

bool IsAllowedInXml(char32_t codePoint) {
  if (codePoint < 0x20) return codePoint == '\t' || codePoint == '\n' || codePoint == '\r';
  return codePoint != 0xFFFE && codePoint != 0xFFFF;
}

// An ASCII byte that goes out as it is.
bool IsPlainAscii(char c, Markup markup) {
  const unsigned char byte = static_cast<unsigned char>(c);
  // Bytes from 0x80 up end the run, so that CharacterAt can check the whole multi-byte character.
  if (byte >= 0x80 || ReferenceFor(c) != nullptr) return false;
  return markup == Markup::kHtml || IsAllowedInXml(byte);
}

std::string Escaped(std::string_view utf8, Markup markup) {
  std::string out;
  out.reserve(utf8.size() + utf8.size() / 8);
  std::size_t position = 0;
  while (position < utf8.size()) {
    // A run of plain ASCII goes out in one piece.
    std::size_t run = position;
    while (run < utf8.size() && IsPlainAscii(utf8[run], markup)) ++run;
    out.append(utf8.substr(position, run - position));
    position = run;
    if (position == utf8.size()) break;
    const Utf8Character c = CharacterAt(utf8, position);
    if (const Reference* reference = ReferenceFor(utf8[position])) {
      out += reference->text;
    } else if (!c.wellFormed) {
      AppendUtf8(out, kReplacementCharacter);
    } else if (markup == Markup::kHtml || IsAllowedInXml(c.codePoint)) {
      out.append(utf8.substr(position, c.size));
    }
    position += c.size;
  }
  return out;
}

}  // namespace

std::string HtmlEscapeUtf8(std::string_view utf8) { return Escaped(utf8, Markup::kHtml); }

std::string XmlEscapeUtf8(std::string_view utf8) { return Escaped(utf8, Markup::kXml); }

std::string CharacterReferencesUtf8(std::string_view utf8) {
  std::string references;
  references.reserve(utf8.size() * 7);
  for (std::size_t position = 0; position < utf8.size();) {
    const Utf8Character c = CharacterAt(utf8, position);
    AppendDecimalReference(references, c.codePoint);
    position += c.size;
  }
  return references;
}

}  // namespace vellumo
