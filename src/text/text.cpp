/*
 * Small text helpers: ASCII-only case handling and searching, trimming, path pieces, integer
 * parsing, joining within a limit, HTML escaping and URL encoding. The case functions touch only
 * A-Z and a-z, so the bytes of UTF-8 characters pass through unchanged and lengths never change.
 */
#include "text/text.h"

#include <limits>

#include "text/limits.h"

namespace vellumo {

char ToLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigitAscii(char c) { return c >= '0' && c <= '9'; }
bool IsAlnumAscii(char c) {
  return IsDigitAscii(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string ToLowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ToLowerAscii(c);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ToLowerAscii(a[i]) != ToLowerAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

// A plain scan that compares each window without case; an empty needle is found at 0.
std::size_t FindNoCase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view needle) {
  return FindNoCase(text, needle) != std::string_view::npos;
}

std::size_t FindLastNoCase(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  // i starts one past the last window and is decreased before use: text "abcab" and needle "AB"
  // check 3 first and return 3.
  for (std::size_t i = text.size() - needle.size() + 1; i-- > 0;) {
    if (EqualsNoCase(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// Cuts at width and then at the first NUL, so a fixed-width field that ends early gives only its
// text.
std::string_view BoundedText(std::string_view text, std::size_t width) {
  std::string_view bounded = text.substr(0, width);
  std::size_t nul = bounded.find('\0');
  return nul == std::string_view::npos ? bounded : bounded.substr(0, nul);
}

void ReplaceChar(std::string& text, char from, char to) {
  for (char& c : text) {
    if (c == from) c = to;
  }
}

// An empty what is refused, since find would match it at 0 and put with in front of the text.
bool ReplaceFirst(std::string& text, std::string_view what, std::string_view with) {
  if (what.empty()) return false;
  std::size_t at = text.find(what);
  if (at == std::string::npos) return false;
  text.replace(at, what.size(), with);
  return true;
}

std::string_view TrimLeft(std::string_view text, std::string_view chars) {
  std::size_t first = text.find_first_not_of(chars);
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimRight(std::string_view text, std::string_view chars) {
  std::size_t last = text.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view Trim(std::string_view text, std::string_view chars) {
  return TrimRight(TrimLeft(text, chars), chars);
}

// Skips spaces and TAB to CR, takes one sign and reads digits up to the first other character;
// text with no digits gives 0.
long long ParseLeadingInt(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The magnitude stops growing once it reaches INT_MAX + 1, so it cannot overflow and
  // "-2147483648" comes back exact; any longer run of digits gives 2147483648 or its negative.
  constexpr long long kLimit = std::numeric_limits<int>::max() + 1LL;
  long long value = 0;
  for (; i < text.size() && IsDigitAscii(text[i]); ++i) {
    if (value < kLimit) value = value * 10 + (text[i] - '0');
  }
  if (value > kLimit) value = kLimit;
  return negative ? -value : value;
}

int ClampInt(long long value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int>(value);
}

// Each of the four characters becomes its reference, and every other byte, the single quote
// included, is copied as it is.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The directory part of a path: everything before the last '/'. A result of
// "/" alone (a file in the root) stays; otherwise trailing '/' are removed.
// Paths of kMaxPath characters or more give the empty text.
std::string DirectoryOf(std::string_view path) {
  if (path.empty() || path.size() >= kMaxPath) return std::string();
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view dir = path.substr(0, slash + 1);
  if (dir == "/") return std::string(dir);
  std::string_view stripped = TrimRight(dir, "/");
  // Only a run of slashes such as the "//" of "//a" strips to nothing, and that gives "/".
  return std::string(stripped.empty() ? std::string_view("/") : stripped);
}

std::string_view FileNameOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FileTitleOf(std::string_view path) {
  std::string_view name = FileNameOf(path);
  // Only the last dot ends the title: "a/b.tar.gz" gives "b.tar", and a name without a dot is kept
  // whole.
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

std::string WithTrailingSeparator(std::string_view directory) {
  std::string out(directory);
  if (!out.empty() && out.back() != '/') out += '/';
  return out;
}

bool JoinWithin(std::string& out, std::size_t limit,
                std::initializer_list<std::string_view> parts) {
  // The total length is checked before out is touched, so a refused join leaves out as it was.
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  if (length > limit) return false;
  out.clear();
  out.reserve(length);
  for (std::string_view part : parts) out += part;
  return true;
}

std::string UrlEncode(std::string_view text) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The RFC 3986 unreserved characters stay; every other byte, each byte of a UTF-8 character
    // included, becomes %XX in upper-case hex, so a space is "%20".
    if (IsAlnumAscii(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      encoded += c;
    } else {
      encoded += '%';
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

}  // namespace vellumo
