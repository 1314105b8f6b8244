#pragma once
// Small text and path functions shared by every subsystem. Case folding covers
// the ASCII letters only; texts are 8-bit bytes.
#include <initializer_list>
#include <string>
#include <string_view>

namespace vellumo {

char ToLowerAscii(char c);
char ToUpperAscii(char c);
bool IsDigitAscii(char c);
bool IsAlnumAscii(char c);
std::string ToLowerText(std::string_view text);

bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// Position of the first occurrence of needle in text without regard to case,
// or npos. An empty needle is found at 0.
std::size_t FindNoCase(std::string_view text, std::string_view needle);
bool ContainsNoCase(std::string_view text, std::string_view needle);
// Position of the last occurrence of needle in text without regard to case,
// or npos. An empty needle is found at the end.
std::size_t FindLastNoCase(std::string_view text, std::string_view needle);

// The text up to its first NUL byte and at most width bytes: how a fixed-width
// field or a C buffer is read back.
std::string_view BoundedText(std::string_view text, std::size_t width);

// Replaces every occurrence of one character by another.
void ReplaceChar(std::string& text, char from, char to);
// Replaces the first occurrence of what by with; false when it does not occur.
bool ReplaceFirst(std::string& text, std::string_view what, std::string_view with);

// Removes the given characters from both ends (default: space and TAB).
std::string_view Trim(std::string_view text, std::string_view chars = " \t");
std::string_view TrimLeft(std::string_view text, std::string_view chars = " \t");
std::string_view TrimRight(std::string_view text, std::string_view chars = " \t");

// Converts like the C library's atoi: leading white space, an optional sign,
// digits up to the first non-digit; no digits give 0. Saturates instead of
// overflowing.
long long ParseLeadingInt(std::string_view text);
int ClampInt(long long value, int low, int high);

// "<", ">", "&" and the double quote as HTML character references.
std::string HtmlEscape(std::string_view text);
// The text as a query value: every byte but letters, digits and "-._~"
// written as %XX.
std::string UrlEncode(std::string_view text);

// Path parts, with '/' as the separator.
std::string DirectoryOf(std::string_view path);       // "" for a path without '/'
std::string_view FileNameOf(std::string_view path);   // text after the last '/'
std::string_view FileTitleOf(std::string_view path);  // file name without its extension
// Appends '/' unless the text is empty or already ends in one.
std::string WithTrailingSeparator(std::string_view directory);
// Puts the parts, joined, into out when together they hold at most limit
// characters, and returns true. A longer result is refused whole (false, out
// unchanged): a path cut short would name another file.
bool JoinWithin(std::string& out, std::size_t limit,
                std::initializer_list<std::string_view> parts);

}  // namespace vellumo
