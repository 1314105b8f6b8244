#include "access/address_match.h"

#include <algorithm>
#include <string>

#include "text/split.h"
#include "text/text.h"

// A pattern part is compared with an address part inside a window of three
// character positions, the width of an octet. Both texts are laid over three
// spaces; a part that may stand for octets of any length from its end (no '*',
// or a leading '*') is right-aligned so that units meet units, while a part
// with a '*' after its first character describes how an octet begins and stays
// left-aligned. The walk over the window then counts agreeing positions.

namespace vellumo {
namespace {

constexpr std::size_t kOctetWindow = 3;
constexpr std::size_t kMaxOctetPart = 5;
constexpr std::size_t kMaxOctetDigits = 3;
constexpr int kMaxDots = 3;
constexpr unsigned kMaxOctetValue = 255;
// ParseAddress looks no further than this: four octets of three digits and
// their three dots.
constexpr std::size_t kNetworkTextWindow = 15;
constexpr long long kMaxPrefixLength = 32;
constexpr std::string_view kListSeparators = " \t";

bool IsAddressWildcard(char c) { return c == '?' || c == '*'; }

std::vector<std::string_view> DottedParts(std::string_view text) { return SplitAtAny(text, "."); }

// The part laid over the three-position window, with the spaces of the first
// three positions moved to the front when right-aligned. A part of three or
// more characters is its own field.
std::string WindowField(std::string_view part, bool rightAlign) {
  std::string field(part);
  if (field.size() < kOctetWindow) field.resize(kOctetWindow, ' ');
  if (rightAlign) {
    std::stable_partition(field.begin(), field.begin() + kOctetWindow,
                          [](char c) { return c == ' '; });
  }
  return field;
}

long long CountDigitsAndQueries(std::string_view field) {
  return std::count_if(field.begin(), field.end(),
                       [](char c) { return IsDigitAscii(c) || c == '?'; });
}

// A part beginning with '*' covers the octets that end with the characters
// after it; every one of them must agree with the address in the window.
bool MatchSuffix(std::string_view patternField, std::string_view addressField,
                 std::size_t patternLength) {
  std::size_t agreeing = 0;
  for (std::size_t i = 0; i < kOctetWindow; ++i) {
    char p = patternField[i];
    char a = addressField[i];
    if (p == ' ' || p == '*') continue;
    if (a == p || (p == '?' && a != ' ')) ++agreeing;
  }
  return agreeing == patternLength - 1;
}

// Every other part: the score of agreeing positions must reach the target, and
// a '*' reached after at least one agreeing position covers the rest at once.
bool MatchByScore(std::string_view patternField, std::string_view addressField, bool hasStar) {
  long long target = CountDigitsAndQueries(hasStar ? patternField : addressField);
  long long score = 0;
  for (std::size_t i = 0; i < kOctetWindow; ++i) {
    char p = patternField[i];
    char a = addressField[i];
    if (p == ' ') continue;
    if (p == '?' && a != ' ') {
      ++score;
    } else if (p == a) {
      ++score;
    } else if (p == '*') {
      if (score > 0) return true;
      target = static_cast<long long>(i) + 1;
    } else {
      --score;
    }
  }
  return score == target;
}

}  // namespace

// Lenient mode serves network entries of the block list, whose texts the
// administrator writes by hand. It lets the wildcards '?' and '*' through
// (ParseAddress skips them, so 10.*.*.*/8 reads as 10.0.0.0/8) and a wildcard
// counts as the content of its octet. Letters, ':' and every other character
// stay invalid in both modes: a host name or an IPv6 client address would
// otherwise be read as some unrelated IPv4 address and could be covered by a
// network entry by accident.
bool ValidateAddress(std::string_view text, bool lenient) {
  if (text.size() > kMaxAddressText) return false;
  int dots = 0;
  std::size_t digits = 0;
  unsigned value = 0;
  bool octetHasContent = false;
  for (char c : text) {
    if (IsDigitAscii(c)) {
      if (++digits > kMaxOctetDigits) return false;
      value = value * 10 + static_cast<unsigned>(c - '0');
      octetHasContent = true;
    } else if (c == '.') {
      if (++dots > kMaxDots || !octetHasContent) return false;
      if (!lenient && value > kMaxOctetValue) return false;
      digits = 0;
      value = 0;
      octetHasContent = false;
    } else if (lenient && IsAddressWildcard(c)) {
      octetHasContent = true;
    } else {
      return false;
    }
  }
  return true;
}

std::uint32_t ParseAddress(std::string_view text) {
  if (text.empty() || std::count(text.begin(), text.end(), '.') != kMaxDots) return 0;
  std::string_view window = text.substr(0, kNetworkTextWindow);
  std::uint32_t address = 0;
  int octet = 0;
  std::size_t digits = 0;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i <= window.size(); ++i) {
    bool atEnd = i == window.size();
    char c = atEnd ? '\0' : window[i];
    if (IsDigitAscii(c)) {
      if (digits < kMaxOctetDigits) {
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        ++digits;
      }
      continue;
    }
    if (!atEnd && c != '.' && c != ' ') continue;
    if (octet > kMaxDots || value > kMaxOctetValue) return 0;
    address |= value << (24 - 8 * octet);
    ++octet;
    digits = 0;
    value = 0;
  }
  return address;
}

// The network text may take all fifteen characters of a dotted address
// (203.113.100.128/25), and spaces may stand around it: the limit on its
// length is the one of any address text, applied once the spaces are gone.
bool MatchCidr(std::string_view entry, std::string_view address) {
  if (!ValidateAddress(address, true)) return false;
  std::size_t slash = entry.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view network = Trim(entry.substr(0, slash));
  if (!ValidateAddress(network, true)) return false;
  long long length = ParseLeadingInt(entry.substr(slash + 1));
  if (length < 1 || length > kMaxPrefixLength) return false;
  std::uint32_t mask = ~std::uint32_t{0} << (kMaxPrefixLength - length);
  return (ParseAddress(address) & mask) == (ParseAddress(network) & mask);
}

bool MatchPattern(std::string_view pattern, std::string_view address) {
  std::vector<std::string_view> patternParts = DottedParts(pattern);
  if (patternParts.empty()) return false;
  std::vector<std::string_view> addressParts = DottedParts(address);
  if (addressParts.size() != 4 || patternParts.size() > 4) return false;
  for (std::size_t i = 0; i < patternParts.size(); ++i) {
    std::string_view p = patternParts[i];
    std::string_view a = addressParts[i];
    if (!EqualsNoCase(p, a) && p != "*" && !MatchOctet(p, a)) return false;
  }
  return true;
}

bool MatchOctet(std::string_view pattern, std::string_view address) {
  if (pattern.empty() || address.empty()) return false;
  if (pattern.size() > kMaxOctetPart || address.size() > kMaxOctetPart) return false;
  std::size_t star = pattern.find('*');
  bool rightAlign = star == std::string_view::npos || star == 0;
  std::string patternField = WindowField(pattern, rightAlign);
  std::string addressField = WindowField(address, rightAlign);
  if (star == 0) return MatchSuffix(patternField, addressField, pattern.size());
  return MatchByScore(patternField, addressField, star != std::string_view::npos);
}

// The verdict is decided by the last token of one to four dotted parts; a
// token of more parts is passed over.
bool ValidateFilterList(std::string_view list) {
  if (list.empty() || list.size() >= kMaxFilterList) return false;
  std::vector<std::string_view> tokens = SplitAtAny(list, kListSeparators);
  bool verdict = false;
  for (std::string_view token : tokens) {
    std::vector<std::string_view> parts = DottedParts(token);
    if (parts.empty() || parts.size() > 4) continue;
    verdict = std::all_of(parts.begin(), parts.end(),
                          [](std::string_view part) { return part.size() <= kMaxOctetDigits; });
  }
  return verdict;
}

bool MatchFilterList(std::string_view list, std::string_view address) {
  if (list.empty() || address.empty()) return false;
  if (!ValidateAddress(address, false) || !ValidateFilterList(list)) return false;
  std::vector<std::string_view> tokens = SplitAtAny(list, kListSeparators);
  return std::any_of(tokens.begin(), tokens.end(),
                     [address](std::string_view token) { return MatchPattern(token, address); });
}

bool MatchBlockEntry(std::string_view entry, std::string_view address, bool wildcard) {
  if (!wildcard) return entry.substr(0, address.size()) == address;
  if (entry.find('/') != std::string_view::npos) return MatchCidr(entry, address);
  return MatchPattern(entry, address);
}

}  // namespace vellumo
