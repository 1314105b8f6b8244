#include "text/number.h"

#include <charconv>

namespace vellumo {

std::string IntegerToText(long long value) {
  char digits[24];  // room for the longest 64-bit value and its sign
  std::to_chars_result result = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, result.ptr);
}

}  // namespace vellumo
