#pragma once
// The size limits of the program's texts. Longer input is cut at the limit,
// never written past it; a derived path that would pass kMaxPath is refused.
#include <cstddef>

namespace vellumo {

constexpr std::size_t kMaxPath = 260;          // file paths and the style-sheet address
constexpr std::size_t kMaxSettingValue = 256;  // a settings value as kept in memory
constexpr std::size_t kMaxMessage = 4096;      // message texts and entry messages
constexpr std::size_t kMaxLine = 256;          // log, list and template lines
constexpr std::size_t kMaxBookName = 1024;     // the book name as given in the query

}  // namespace vellumo
