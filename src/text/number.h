#pragma once
// Integers as text, for settings values and log details.
#include <string>

namespace vellumo {

// The value in decimal: an optional "-" and the digits, nothing else.
std::string IntegerToText(long long value);

}  // namespace vellumo
