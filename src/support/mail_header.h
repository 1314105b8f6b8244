#pragma once
// Text that goes into a mail's header lines. A header may hold ASCII only
// (RFC 5322); a name in Cyrillic or with emoji travels as RFC 2047 encoded
// words, which every mail reader shows as the text it was.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

// RFC 2047 allows an encoded word of at most 75 characters.
constexpr std::size_t kMaxEncodedWord = 75;

// The text as header text: unchanged when it is printable ASCII; otherwise
// the whole text as encoded words ("=?UTF-8?B?...?="), each within
// kMaxEncodedWord and holding whole characters, separated by spaces (which
// a reader drops between two encoded words). The text is UTF-8.
std::string HeaderText(std::string_view utf8);

}  // namespace vellumo
