#pragma once
// printf-style formatting without printf: the program's output texts are kept
// as the format strings they are documented with ("%s", "%i", "%%", "%2.2i",
// "%-80s", "%+2.2i"), and values are inserted safely. A conversion whose
// argument is missing prints nothing; a text given for "%i" prints as text and
// a number given for "%s" prints in decimal, so no format can read past its
// arguments.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vellumo {

struct FormatArg {
  FormatArg(std::string_view text) : text(text), isNumber(false) {}
  FormatArg(const std::string& text) : text(text), isNumber(false) {}
  FormatArg(const char* text) : text(text ? std::string_view(text) : std::string_view()), isNumber(false) {}
  FormatArg(int value) : number(value) {}
  FormatArg(long value) : number(value) {}
  FormatArg(long long value) : number(value) {}
  FormatArg(unsigned value) : number(value) {}
  FormatArg(unsigned long value) : number(static_cast<long long>(value)) {}

  std::string_view text;
  long long number = 0;
  bool isNumber = true;
};

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args);
// The same, appended to out.
void FormatInto(std::string& out, std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatList(format, {FormatArg(args)...});
}

}  // namespace vellumo
