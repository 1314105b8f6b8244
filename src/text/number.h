#pragma once
// Integers as text, for settings values and log details.
#include <cstddef>
#include <string>
#include <string_view>

namespace vellumo {

// The value in decimal: an optional "-" and the digits, nothing else.
std::string IntegerToText(long long value);

// The value in upper-case hexadecimal, with leading zeros to at least
// minDigits digits ("00E9" for 0xE9 and 4).
std::string HexText(unsigned long long value, std::size_t minDigits);

// The count with the word that goes with it: "1 entry", "0 entries".
std::string Counted(long long count, std::string_view one, std::string_view many);

}  // namespace vellumo
