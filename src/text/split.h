#pragma once
#include <string_view>
#include <vector>

namespace vellumo {

// Splits text at every character of separators. A run of separators counts as
// one and empty pieces are dropped, so "10..1." splits at '.' into "10" and
// "1", and a list of words split at spaces and tabs never yields an empty word.
// The pieces view the given text.
std::vector<std::string_view> SplitAtAny(std::string_view text, std::string_view separators);

}  // namespace vellumo
