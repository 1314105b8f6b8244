#pragma once
// What a visitor's open tag may carry onto the page. When a book allows HTML,
// the attributes of "<a ", "<img ", "<font ", "<span ", "<p " and "<br " are read
// the way a browser reads them and only harmless ones are written back, each
// exactly as the visitor wrote it, so that ordinary markup shows as before while
// event handlers, styles and script addresses never reach the page.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

// The address schemes a visitor may link to. The message row turns text
// starting with one of them into a link, in this order; an href or src that
// names a scheme must start with one of them.
constexpr std::size_t kLinkSchemeCount = 4;
constexpr std::array<std::string_view, kLinkSchemeCount> kLinkSchemes = {
    "http://", "https://", "ftp://", "mailto:"};

struct FilteredAttributes {
  std::string kept;        // the attributes that may stay, with their separators
  std::size_t length = 0;  // bytes of the tag read, up to but not including its '>'
  bool closed = false;     // a '>' ends the tag; otherwise it runs to the end of the text
};

// Reads the attributes of an open tag of the given element ("a", "img", ...)
// from text, which starts right after the tag name's space, up to the tag's
// '>' or the end of the text.
FilteredAttributes FilterTagAttributes(std::string_view element, std::string_view text);

}  // namespace vellumo
