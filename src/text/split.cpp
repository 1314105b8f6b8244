/*
 * Splits a text into the views between runs of separator characters.
 */
#include "text/split.h"

namespace vellumo {

std::vector<std::string_view> SplitAtAny(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  std::size_t start = text.find_first_not_of(separators);
  while (start != std::string_view::npos) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    // Skipping the whole run of separators here is what drops empty pieces, including those at
    // either end.
    start = text.find_first_not_of(separators, end);
  }
  return pieces;
}

}  // namespace vellumo
