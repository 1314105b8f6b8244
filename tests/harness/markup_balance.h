#pragma once
// A small reader of a page's markup that finds what a browser would mend in
// its own way: an element left open (an unclosed <b> makes the rest of a page
// bold), an end tag that closes another element than the last one opened,
// or an end tag with nothing to close. Every element but the void ones
// (<br>, <input>, ...) must be closed explicitly, also where HTML would let
// a browser imply the end (<li>, <option>, <td>), with one exception: a
// <p>, closed as HTML closes it (below). The text of
// <title>, <textarea>, <script> and <style> is skipped as text; comments and
// the document type are passed over.
#include <array>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace vtest {

inline constexpr std::array<std::string_view, 13> kVoidElements = {
    "area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"};
inline constexpr std::array<std::string_view, 4> kTextElements = {"script", "style", "textarea", "title"};
// The elements whose start ends an open <p> (HTML's list, in short).
inline constexpr std::array<std::string_view, 26> kParagraphEnders = {
    "address", "article", "aside", "blockquote", "details", "div", "dl", "fieldset", "figure",
    "footer", "form", "h1", "h2", "h3", "h4", "h5", "h6", "header", "hr", "main", "nav", "ol", "p",
    "pre", "table", "ul"};

namespace balance_detail {

template <class Names>
bool IsOneOf(std::string_view name, const Names& names) {
  for (std::string_view known : names) {
    if (known == name) return true;
  }
  return false;
}

inline int LineAt(std::string_view page, std::size_t position) {
  int line = 1;
  for (std::size_t i = 0; i < position && i < page.size(); ++i) {
    if (page[i] == '\n') ++line;
  }
  return line;
}

// The end of the tag that starts at position (its '>'), passing over quoted
// attribute values; npos when the page ends first.
inline std::size_t TagEnd(std::string_view page, std::size_t position) {
  char quote = 0;
  for (std::size_t i = position; i < page.size(); ++i) {
    const char c = page[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

inline std::string NameAt(std::string_view page, std::size_t position) {
  std::string name;
  while (position < page.size() && std::isalnum(static_cast<unsigned char>(page[position]))) {
    name += static_cast<char>(std::tolower(static_cast<unsigned char>(page[position])));
    ++position;
  }
  return name;
}

struct Open {
  std::string name;
  int line;
};

}  // namespace balance_detail

// The first fault of the page's markup, with its line; empty when every
// element is closed in the order it was opened. A <p> is the one element
// whose end may be implied, as HTML defines it: by a block that follows it
// or by the end of the element around it (an error message is a finished
// fragment with "<p>" between its paragraphs).
inline std::string UnbalancedMarkup(std::string_view page) {
  using namespace balance_detail;
  std::vector<Open> open;
  std::size_t i = 0;
  while (i < page.size()) {
    if (page[i] != '<') {
      ++i;
      continue;
    }
    if (page.substr(i, 4) == "<!--") {
      const std::size_t end = page.find("-->", i + 4);
      if (end == std::string_view::npos) return "an unclosed comment at line " + std::to_string(LineAt(page, i));
      i = end + 3;
      continue;
    }
    const bool closing = i + 1 < page.size() && page[i + 1] == '/';
    const std::size_t nameStart = i + (closing ? 2 : 1);
    const bool declaration = !closing && i + 1 < page.size() && page[i + 1] == '!';
    if (!declaration && (nameStart >= page.size() || !std::isalpha(static_cast<unsigned char>(page[nameStart])))) {
      ++i;  // a '<' that is text
      continue;
    }
    const std::size_t end = TagEnd(page, i);
    const int line = LineAt(page, i);
    if (end == std::string_view::npos) return "a tag that never ends at line " + std::to_string(line);
    i = end + 1;
    if (declaration) continue;
    const std::string name = NameAt(page, nameStart);
    if (closing) {
      if (IsOneOf(name, kVoidElements)) return "</" + name + "> at line " + std::to_string(line) + " ends a void element";
      // The end of the element around an open <p> ends the <p> too.
      while (name != "p" && !open.empty() && open.back().name == "p") open.pop_back();
      if (open.empty()) return "</" + name + "> at line " + std::to_string(line) + " closes nothing";
      if (open.back().name != name) {
        return "</" + name + "> at line " + std::to_string(line) + " closes <" + open.back().name +
               "> of line " + std::to_string(open.back().line);
      }
      open.pop_back();
      continue;
    }
    if (IsOneOf(name, kParagraphEnders) && !open.empty() && open.back().name == "p") open.pop_back();
    if (IsOneOf(name, kVoidElements)) continue;
    if (IsOneOf(name, kTextElements)) {
      // Its text runs to its own end tag, in any case.
      std::size_t close = i;
      while ((close = page.find("</", close)) != std::string_view::npos &&
             NameAt(page, close + 2) != name) {
        close += 2;
      }
      if (close == std::string_view::npos) return "<" + name + "> at line " + std::to_string(line) + " is never closed";
      const std::size_t closeEnd = TagEnd(page, close);
      if (closeEnd == std::string_view::npos) return "a tag that never ends at line " + std::to_string(LineAt(page, close));
      i = closeEnd + 1;
      continue;
    }
    open.push_back({name, line});
  }
  while (!open.empty() && open.back().name == "p") open.pop_back();
  if (!open.empty()) {
    return "<" + open.back().name + "> of line " + std::to_string(open.back().line) + " is never closed";
  }
  return {};
}

}  // namespace vtest
