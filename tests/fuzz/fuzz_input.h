#pragma once
// What every fuzzing target shares: its input as text, taken apart into
// lines, and a check that ends the run with a message when a property of the
// program's code does not hold, so that libFuzzer keeps the input as a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                               \
  do {                                                                                      \
    if (!(condition)) {                                                                     \
      std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                         \
    }                                                                                       \
  } while (false)

namespace vellumo::fuzz {

inline std::string_view InputText(const std::uint8_t* data, std::size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// Takes the first line off the input into line, without its LF. False when
// the input holds no LF: the line is then absent and the input stays.
inline bool TakeLine(std::string_view& input, std::string_view& line) {
  std::size_t lf = input.find('\n');
  if (lf == std::string_view::npos) return false;
  line = input.substr(0, lf);
  input.remove_prefix(lf + 1);
  return true;
}

}  // namespace vellumo::fuzz
