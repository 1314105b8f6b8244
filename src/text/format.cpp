/*
 * Formats printf-style patterns over a list of FormatArg values without varargs. FormatList
 * reserves a string and hands it to FormatInto, which copies literal runs and, at each '%', has
 * ReadConversion parse flags, width, precision and length letters into a Conversion. Each
 * conversion takes the next argument in order; a number goes through FormatNumber for its sign and
 * zeros, and both numbers and texts get space padding from AppendPadded. The argument's kind, not
 * the conversion letter, picks number or text formatting.
 */
#include "text/format.h"

#include <string>

namespace vellumo {
namespace {

struct Conversion {
  bool leftAlign = false;
  bool plusSign = false;
  bool zeroPad = false;
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
  char conversion = 0;
};

// Leaves i after the digits; once the value reaches 10000 later digits are passed over, so
// "123456" reads as 12345.
std::size_t ReadCount(std::string_view format, std::size_t& i) {
  std::size_t value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    if (value < 10000) value = value * 10 + static_cast<std::size_t>(format[i] - '0');
    ++i;
  }
  return value;
}

// Reads a conversion after '%'; i ends on the conversion letter.
Conversion ReadConversion(std::string_view format, std::size_t& i) {
  // Flags may repeat in any order; ' ' and '#' are accepted and have no effect.
  Conversion conv;
  for (; i < format.size(); ++i) {
    char c = format[i];
    if (c == '-') conv.leftAlign = true;
    else if (c == '+') conv.plusSign = true;
    else if (c == '0') conv.zeroPad = true;
    else if (c != ' ' && c != '#') break;
  }
  conv.width = ReadCount(format, i);
  if (i < format.size() && format[i] == '.') {
    ++i;
    conv.hasPrecision = true;
    conv.precision = ReadCount(format, i);
  }
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'z')) ++i;
  // A pattern that ends here leaves conversion 0.
  conv.conversion = i < format.size() ? format[i] : 0;
  return conv;
}

std::string FormatNumber(long long value, const Conversion& conv) {
  // Negating in unsigned arithmetic gives the magnitude of every value, the smallest long long
  // included.
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  if (conv.hasPrecision && digits.size() < conv.precision) {
    digits.insert(0, conv.precision - digits.size(), '0');
  }
  std::string sign = value < 0 ? "-" : (conv.plusSign ? "+" : "");
  // Zeros fill to the width only without precision or left alignment: "%05d" of -42 gives "-0042",
  // while "%.3d" of 7 gives "007" and any width is then spaces.
  if (!conv.leftAlign && conv.zeroPad && !conv.hasPrecision &&
      sign.size() + digits.size() < conv.width) {
    digits.insert(0, conv.width - sign.size() - digits.size(), '0');
  }
  return sign + digits;
}

void AppendPadded(std::string& out, std::string_view piece, const Conversion& conv) {
  std::size_t pad = piece.size() < conv.width ? conv.width - piece.size() : 0;
  if (!conv.leftAlign) out.append(pad, ' ');
  out += piece;
  if (conv.leftAlign) out.append(pad, ' ');
}

}  // namespace

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  FormatInto(out, format, args);
  return out;
}

// Literal text is copied a run at a time, up to the next '%'.
void FormatInto(std::string& out, std::string_view format, std::initializer_list<FormatArg> args) {
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    const std::size_t percent = format.find('%', i);
    if (percent != i) {
      const std::size_t end = percent == std::string_view::npos ? format.size() : percent;
      out.append(format.substr(i, end - i));
      i = end;
      if (i == format.size()) break;
    }
    ++i;
    // "%%" prints one '%' and takes no argument.
    if (i < format.size() && format[i] == '%') {
      out += '%';
      continue;
    }
    Conversion conv = ReadConversion(format, i);
    // A pattern cut off after '%', or no argument left, prints nothing for this conversion; extra
    // arguments are never printed.
    if (conv.conversion == 0 || next == args.end()) continue;
    const FormatArg& arg = *next++;
    if (arg.isNumber) {
      AppendPadded(out, FormatNumber(arg.number, conv), conv);
      continue;
    }
    std::string_view text = arg.text;
    // Precision cuts a text only for 's', counted in bytes.
    if (conv.hasPrecision && conv.conversion == 's') text = text.substr(0, conv.precision);
    AppendPadded(out, text, conv);
  }
}

}  // namespace vellumo
