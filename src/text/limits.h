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

// The largest request body taken (`MaxBodyBytes`) when the settings name no
// other, and the range they may name: the largest form the program has, a
// list editor's text, is far smaller than the default. A longer body is
// refused by its CONTENT_LENGTH before any of it is read.
constexpr int kDefaultMaxBodyBytes = 1024 * 1024;
constexpr int kLeastMaxBodyBytes = 1024;
constexpr int kMostMaxBodyBytes = 64 * 1024 * 1024;

}  // namespace vellumo
