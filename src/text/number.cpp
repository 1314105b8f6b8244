/*
 * Turns integers into decimal, upper-case hexadecimal or counted-word text with std::to_chars.
 */
#include "text/number.h"

#include <charconv>

namespace vellumo {

std::string IntegerToText(long long value) {
  char digits[24];  // room for the longest 64-bit value and its sign
  std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

std::string HexText(unsigned long long value, std::size_t minDigits) {
  // Sixteen characters hold the largest 64-bit value in hexadecimal, which has no sign.
  char digits[16];
  std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value, 16);
  std::string text(digits, result.ptr);
  for (char& c : text) {
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  // Zeros go in front: 0xE9 with minDigits 4 becomes "E9" and then "00E9"; a longer text is never
  // cut.
  if (text.size() < minDigits) text.insert(0, minDigits - text.size(), '0');
  return text;
}

std::string Counted(long long count, std::string_view one, std::string_view many) {
  return IntegerToText(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace vellumo
