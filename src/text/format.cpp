#include "text/format.h"

#include <string>

namespace vellumo {
namespace {

struct Spec {
  bool leftAlign = false;
  bool plusSign = false;
  bool zeroPad = false;
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
  char conversion = 0;
};

std::size_t ReadCount(std::string_view format, std::size_t& i) {
  std::size_t value = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
    if (value < 10000) value = value * 10 + static_cast<std::size_t>(format[i] - '0');
    ++i;
  }
  return value;
}

// Reads a conversion after '%'; i ends on the conversion letter.
Spec ReadSpec(std::string_view format, std::size_t& i) {
  Spec spec;
  for (; i < format.size(); ++i) {
    char c = format[i];
    if (c == '-') spec.leftAlign = true;
    else if (c == '+') spec.plusSign = true;
    else if (c == '0') spec.zeroPad = true;
    else if (c != ' ' && c != '#') break;
  }
  spec.width = ReadCount(format, i);
  if (i < format.size() && format[i] == '.') {
    ++i;
    spec.hasPrecision = true;
    spec.precision = ReadCount(format, i);
  }
  while (i < format.size() && (format[i] == 'l' || format[i] == 'h' || format[i] == 'z')) ++i;
  spec.conversion = i < format.size() ? format[i] : 0;
  return spec;
}

std::string FormatNumber(long long value, const Spec& spec) {
  unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                           : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(magnitude);
  if (spec.hasPrecision && digits.size() < spec.precision) {
    digits.insert(0, spec.precision - digits.size(), '0');
  }
  std::string sign = value < 0 ? "-" : (spec.plusSign ? "+" : "");
  if (!spec.leftAlign && spec.zeroPad && !spec.hasPrecision &&
      sign.size() + digits.size() < spec.width) {
    digits.insert(0, spec.width - sign.size() - digits.size(), '0');
  }
  return sign + digits;
}

void AppendPadded(std::string& out, std::string_view piece, const Spec& spec) {
  std::size_t pad = piece.size() < spec.width ? spec.width - piece.size() : 0;
  if (!spec.leftAlign) out.append(pad, ' ');
  out += piece;
  if (spec.leftAlign) out.append(pad, ' ');
}

}  // namespace

std::string FormatList(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size() + 32);
  const FormatArg* next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    ++i;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      continue;
    }
    Spec spec = ReadSpec(format, i);
    if (spec.conversion == 0 || next == args.end()) continue;
    const FormatArg& arg = *next++;
    std::string piece;
    if (arg.isNumber) {
      piece = FormatNumber(arg.number, spec);
    } else {
      std::string_view text = arg.text;
      if (spec.hasPrecision && spec.conversion == 's') text = text.substr(0, spec.precision);
      piece = std::string(text);
    }
    AppendPadded(out, piece, spec);
  }
  return out;
}

}  // namespace vellumo
