#include "render/tag_attributes.h"

#include <algorithm>

#include "text/text.h"

// The reader follows a browser's own rules for attributes (names end at white
// space, '/', '>' or '='; a value is quoted with ' or " or runs to white space
// or '>'), so that what this file decides to keep is what the browser will
// see. Every kept attribute is written back separated from the one before it
// by white space, so that dropping an attribute can never glue two kept ones
// into a different reading.

namespace vellumo {
namespace {

struct AllowedAttribute {
  std::string_view element;
  std::string_view name;
  bool isAddress;  // href and src: the value must not lead to a script
};

constexpr std::size_t kAllowedAttributeCount = 18;
constexpr std::array<AllowedAttribute, kAllowedAttributeCount> kAllowedAttributes = {{
    {"a", "href", true},
    {"a", "title", false},
    {"a", "name", false},
    {"a", "target", false},
    {"img", "src", true},
    {"img", "alt", false},
    {"img", "title", false},
    {"img", "width", false},
    {"img", "height", false},
    {"img", "border", false},
    {"img", "align", false},
    {"font", "color", false},
    {"font", "size", false},
    {"font", "face", false},
    {"p", "align", false},
    {"br", "clear", false},
    {"span", "class", false},
    {"span", "title", false},
}};

// White space inside a tag, as browsers count it. The form feed matters: a
// browser ends an unquoted value there.
constexpr std::string_view kTagSpace = " \t\n\f\r";
// Characters a browser would accept inside an unquoted value although they
// could end or open a quoted one in another reading.
constexpr std::string_view kUnsafeUnquoted = "\"'<`";

bool IsTagSpace(char c) { return kTagSpace.find(c) != std::string_view::npos; }

struct Attribute {
  std::string_view name;
  std::string_view value;    // without its quotes
  std::string_view written;  // from the name to the end of the value, as in the text
  char quote = 0;            // '"' or '\'' for a quoted value
  bool hasValue = false;
  bool terminated = true;    // false for a quoted value whose closing quote never came
};

std::size_t SkipTagSpace(std::string_view text, std::size_t i) {
  while (i < text.size() && IsTagSpace(text[i])) ++i;
  return i;
}

// Reads one attribute starting at i, which holds neither white space, '/' nor
// '>'; i ends after it. A '=' in first place belongs to the name, as browsers
// read it.
Attribute ReadAttribute(std::string_view text, std::size_t& i) {
  Attribute attribute;
  std::size_t start = i++;
  while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '/' && text[i] != '>' &&
         text[i] != '=') {
    ++i;
  }
  attribute.name = text.substr(start, i - start);
  attribute.written = attribute.name;
  std::size_t j = SkipTagSpace(text, i);
  if (j >= text.size() || text[j] != '=') return attribute;
  attribute.hasValue = true;
  j = SkipTagSpace(text, j + 1);
  if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
    attribute.quote = text[j];
    std::size_t close = text.find(attribute.quote, j + 1);
    attribute.terminated = close != std::string_view::npos;
    i = attribute.terminated ? close + 1 : text.size();
    attribute.value = text.substr(j + 1, (attribute.terminated ? close : text.size()) - j - 1);
  } else {
    i = j;
    while (i < text.size() && !IsTagSpace(text[i]) && text[i] != '>') ++i;
    attribute.value = text.substr(j, i - j);
  }
  attribute.written = text.substr(start, i - start);
  return attribute;
}

// Line feeds inside a tag print nothing, as they always have in a message.
std::string WithoutLineFeeds(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c != '\n') out += c;
  }
  return out;
}

// An address may stay when it is relative (no ':' at all) or starts with one of
// the link schemes, and holds no character reference, which could spell a
// forbidden scheme ("&#106;avascript:") or hide a ':'.
bool IsHarmlessAddress(std::string_view value) {
  if (value.find('&') != std::string_view::npos) return false;
  if (value.find(':') == std::string_view::npos) return true;
  return std::any_of(kLinkSchemes.begin(), kLinkSchemes.end(),
                     [value](std::string_view scheme) { return StartsWithNoCase(value, scheme); });
}

bool MayKeep(std::string_view element, const Attribute& attribute) {
  auto rule = std::find_if(kAllowedAttributes.begin(), kAllowedAttributes.end(),
                           [&](const AllowedAttribute& allowed) {
                             return allowed.element == element &&
                                    EqualsNoCase(allowed.name, attribute.name);
                           });
  if (rule == kAllowedAttributes.end() || !attribute.terminated) return false;
  std::string value = WithoutLineFeeds(attribute.value);
  bool unquoted = attribute.hasValue && attribute.quote == 0;
  if (unquoted && value.find_first_of(kUnsafeUnquoted) != std::string::npos) return false;
  return !rule->isAddress || IsHarmlessAddress(value);
}

// The white space of a run between attributes, as it prints: line feeds print
// nothing and a '/' between attributes means nothing to a browser.
std::string SpacesOf(std::string_view run) {
  std::string spaces;
  for (char c : run) {
    if (c != '\n' && c != '/') spaces += c;
  }
  return spaces;
}

}  // namespace

FilteredAttributes FilterTagAttributes(std::string_view element, std::string_view text) {
  FilteredAttributes result;
  bool droppedAny = false;
  bool lastUnquoted = false;
  std::size_t i = 0;
  for (;;) {
    std::size_t runStart = i;
    while (i < text.size() && (IsTagSpace(text[i]) || text[i] == '/')) ++i;
    std::string_view run = text.substr(runStart, i - runStart);
    std::string spaces = SpacesOf(run);
    if (i >= text.size() || text[i] == '>') {
      // The tail before '>' prints as written, a closing "/" included ("<br />").
      result.kept += spaces;
      if (i < text.size() && !run.empty() && run.back() == '/') {
        if (spaces.empty() && lastUnquoted) result.kept += ' ';
        result.kept += '/';
      }
      result.length = i;
      result.closed = i < text.size();
      return result;
    }
    Attribute attribute = ReadAttribute(text, i);
    if (!MayKeep(element, attribute)) {
      droppedAny = true;
      continue;
    }
    // Right after the tag name the tag's own space separates; a first kept
    // attribute that follows dropped ones does not bring theirs.
    if (!result.kept.empty() && spaces.empty()) spaces = " ";
    if (result.kept.empty() && droppedAny) spaces.clear();
    result.kept += spaces;
    result.kept += WithoutLineFeeds(attribute.written);
    lastUnquoted = attribute.hasValue && attribute.quote == 0;
  }
}

}  // namespace vellumo
