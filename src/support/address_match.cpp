#include "support/address_match.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "text/format.h"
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

constexpr int kMaxIpv6PrefixLength = 128;
constexpr std::size_t kMaxPrefixLengthDigits = 3;
constexpr std::size_t kIpv6Groups = 8;
constexpr std::string_view kIpv4Loopback = "127.0.0.1";
constexpr Ipv6Bytes kIpv6Loopback = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
// ::ffff:0:0/96 holds the IPv4-mapped addresses: ten zero bytes, two 0xFF
// bytes, then the four bytes of the IPv4 address.
constexpr std::array<std::uint8_t, 12> kMappedPrefix = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
constexpr int kMappedPrefixLength = 96;
constexpr std::string_view kMappedPrefixText = "::ffff:";
constexpr std::string_view kHexDigits = "0123456789abcdef";
// The part of the IPv6 address space that one host is given.
constexpr int kBannedPrefixLength = 64;
// A book that keeps only its signers' networks keeps an IPv6 address's /48,
// the block a site is given.
constexpr int kKeptNetworkLength = 48;
// What ends an address text cut short.
constexpr std::string_view kCutMarker = "..";

bool IsAddressWildcard(char c) { return c == '?' || c == '*'; }

bool IsIpv6Text(std::string_view text) { return text.find(':') != std::string_view::npos; }

bool IsMapped(const Ipv6Bytes& address) {
  return std::equal(kMappedPrefix.begin(), kMappedPrefix.end(), address.begin());
}

std::string MappedIpv4Text(const Ipv6Bytes& address) {
  return Format("%i.%i.%i.%i", address[12], address[13], address[14], address[15]);
}

// The mapped bytes of a dotted IPv4 address of four decimal octets, read
// as strictly as any IPv6 text; nothing for anything else. Only digits and
// three dots may follow the mapped prefix: "::ffff:" followed by "abcd" or
// "123" would be an IPv6 address of its own.
std::optional<Ipv6Bytes> MappedBytesOf(std::string_view ipv4) {
  const bool dotted = std::count(ipv4.begin(), ipv4.end(), '.') == kMaxDots &&
                      std::all_of(ipv4.begin(), ipv4.end(),
                                  [](char c) { return IsDigitAscii(c) || c == '.'; });
  if (!dotted) return std::nullopt;
  return ReadIpv6Text(std::string(kMappedPrefixText) + std::string(ipv4));
}

}  // namespace

ClientForms FormsOf(std::string_view address) {
  ClientForms forms;
  if (IsLoopbackAddress(address)) {
    forms.ipv4 = std::string(kIpv4Loopback);
    forms.ipv6 = {*MappedBytesOf(kIpv4Loopback), kIpv6Loopback};
  } else if (!IsIpv6Text(address)) {
    forms.ipv4 = std::string(address);
    if (std::optional<Ipv6Bytes> mapped = MappedBytesOf(address)) forms.ipv6.push_back(*mapped);
  } else if (std::optional<Ipv6Bytes> bytes = ParseIpv6(address)) {
    if (IsMapped(*bytes)) forms.ipv4 = MappedIpv4Text(*bytes);
    forms.ipv6.push_back(*bytes);
  }
  return forms;
}

bool IsMappedIpv6(const Ipv6Bytes& address) { return IsMapped(address); }

namespace {

// An IPv6 pattern (an exact address or a prefix) against the client's IPv6
// forms. A mapped form is an IPv4 address, which only a pattern within the
// mapped range covers: ::/0 covers every IPv6 address, but no IPv4 one.
bool MatchIpv6Pattern(std::string_view pattern, const ClientForms& forms) {
  const std::optional<Ipv6Prefix> prefix = ParseIpv6Prefix(pattern);
  if (!prefix) return false;
  const bool withinMapped = prefix->length >= kMappedPrefixLength && IsMapped(prefix->network);
  return std::any_of(forms.ipv6.begin(), forms.ipv6.end(), [&](const Ipv6Bytes& address) {
    return (!IsMapped(address) || withinMapped) && PrefixCovers(*prefix, address);
  });
}

// The first and the length of the longest run of zero groups, the first on
// a tie; a length of 0 when no run has two groups or more.
std::pair<std::size_t, std::size_t> LongestZeroRun(const std::array<unsigned, kIpv6Groups>& groups) {
  std::size_t bestStart = 0;
  std::size_t bestLength = 0;
  for (std::size_t start = 0; start < kIpv6Groups;) {
    std::size_t end = start;
    while (end < kIpv6Groups && groups[end] == 0) ++end;
    if (end - start > bestLength) {
      bestStart = start;
      bestLength = end - start;
    }
    start = end + 1;
  }
  if (bestLength < 2) bestLength = 0;
  return {bestStart, bestLength};
}

std::string HexGroup(unsigned group) {
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const unsigned digit = (group >> shift) & 0xF;
    if (text.empty() && digit == 0 && shift > 0) continue;
    text += kHexDigits[digit];
  }
  return text;
}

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

// The verdict is decided by the last token of one to four dotted parts, or
// the last IPv6 token; an IPv4 token of more parts is passed over.
bool ValidateFilterList(std::string_view list) {
  if (list.empty() || list.size() >= kMaxFilterList) return false;
  std::vector<std::string_view> tokens = SplitAtAny(list, kListSeparators);
  bool verdict = false;
  for (std::string_view token : tokens) {
    if (IsIpv6Text(token)) {
      verdict = ParseIpv6Prefix(token).has_value();
      continue;
    }
    std::vector<std::string_view> parts = DottedParts(token);
    if (parts.empty() || parts.size() > 4) continue;
    verdict = std::all_of(parts.begin(), parts.end(),
                          [](std::string_view part) { return part.size() <= kMaxOctetDigits; });
  }
  return verdict;
}

bool MatchFilterList(std::string_view list, std::string_view address) {
  if (list.empty() || address.empty()) return false;
  if (!ValidateFilterList(list)) return false;
  const ClientForms forms = FormsOf(address);
  const bool ipv4Valid = forms.ipv4 && ValidateAddress(*forms.ipv4, false);
  if (!ipv4Valid && forms.ipv6.empty()) return false;
  std::vector<std::string_view> tokens = SplitAtAny(list, kListSeparators);
  return std::any_of(tokens.begin(), tokens.end(), [&](std::string_view token) {
    if (IsIpv6Text(token)) return MatchIpv6Pattern(token, forms);
    return ipv4Valid && MatchPattern(token, *forms.ipv4);
  });
}

bool MatchBlockEntry(std::string_view entry, std::string_view address, bool wildcard) {
  const ClientForms forms = FormsOf(address);
  if (IsIpv6Text(entry)) return MatchIpv6Pattern(entry, forms);
  if (!forms.ipv4) return false;
  const std::string_view ipv4 = *forms.ipv4;
  if (!wildcard) return entry.substr(0, ipv4.size()) == ipv4;
  // A client that is no address (the unknown client behind a proxy) is
  // listed by its own text, as a ban writes it; no pattern covers it.
  if (EqualsNoCase(entry, ipv4)) return true;
  if (entry.find('/') != std::string_view::npos) return MatchCidr(entry, ipv4);
  return MatchPattern(entry, ipv4);
}

std::optional<Ipv6Bytes> ParseIpv6(std::string_view text) {
  if (!IsIpv6Text(text)) return std::nullopt;
  return ReadIpv6Text(text);
}

std::string CanonicalIpv6(const Ipv6Bytes& address) {
  std::array<unsigned, kIpv6Groups> groups{};
  for (std::size_t i = 0; i < kIpv6Groups; ++i) {
    groups[i] = static_cast<unsigned>(address[2 * i]) << 8 | address[2 * i + 1];
  }
  const auto [runStart, runLength] = LongestZeroRun(groups);
  std::string text;
  for (std::size_t i = 0; i < kIpv6Groups; ++i) {
    if (runLength > 0 && i == runStart) {
      text += "::";
      i += runLength - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    text += HexGroup(groups[i]);
  }
  return text;
}

std::optional<Ipv6Prefix> ParseIpv6Prefix(std::string_view text) {
  const std::string_view trimmed = Trim(text);
  const std::size_t slash = trimmed.find('/');
  std::optional<Ipv6Bytes> network = ParseIpv6(Trim(trimmed.substr(0, slash)));
  if (!network) return std::nullopt;
  Ipv6Prefix prefix;
  prefix.network = *network;
  if (slash == std::string_view::npos) return prefix;
  const std::string_view digits = TrimLeft(trimmed.substr(slash + 1));
  if (digits.empty() || digits.size() > kMaxPrefixLengthDigits ||
      !std::all_of(digits.begin(), digits.end(), IsDigitAscii)) {
    return std::nullopt;
  }
  prefix.length = static_cast<int>(ParseLeadingInt(digits));
  if (prefix.length > kMaxIpv6PrefixLength) return std::nullopt;
  return prefix;
}

bool PrefixCovers(const Ipv6Prefix& prefix, const Ipv6Bytes& address) {
  for (int bit = 0; bit < prefix.length && bit < kMaxIpv6PrefixLength; bit += 8) {
    const int bits = std::min(8, prefix.length - bit);
    const unsigned mask = (0xFFu << (8 - bits)) & 0xFFu;
    const std::size_t at = static_cast<std::size_t>(bit / 8);
    if ((prefix.network[at] & mask) != (address[at] & mask)) return false;
  }
  return true;
}

std::string BannedAddressText(std::string_view address) {
  std::optional<Ipv6Bytes> bytes = ParseIpv6(address);
  if (!bytes) return std::string(address);
  if (IsMapped(*bytes)) return MappedIpv4Text(*bytes);
  std::fill(bytes->begin() + kBannedPrefixLength / 8, bytes->end(), 0);
  return Format("%s/%i", CanonicalIpv6(*bytes), kBannedPrefixLength);
}

std::optional<std::string> Ipv6NetworkOf(std::string_view address, int length) {
  std::optional<Ipv6Bytes> bytes = ParseIpv6(address);
  if (!bytes || IsMapped(*bytes) || length < 0 || length > kMaxIpv6PrefixLength) {
    return std::nullopt;
  }
  for (int bit = 0; bit < kMaxIpv6PrefixLength; bit += 8) {
    const std::size_t at = static_cast<std::size_t>(bit / 8);
    const int kept = std::clamp(length - bit, 0, 8);
    (*bytes)[at] = static_cast<std::uint8_t>((*bytes)[at] & ((0xFF00u >> kept) & 0xFFu));
  }
  return Format("%s/%i", CanonicalIpv6(*bytes), length);
}

std::string FormNetworkOf(std::string_view address) {
  if (IsLoopbackAddress(address)) return NetworkOfAddress(kIpv4Loopback);
  if (std::optional<std::string> network = Ipv6NetworkOf(address, kBannedPrefixLength)) {
    return *network;
  }
  if (IsClientAddress(address)) return NetworkOfAddress(address);
  return std::string(address);
}

std::string NetworkOfAddress(std::string_view address) {
  std::optional<Ipv6Bytes> bytes = ParseIpv6(address);
  if (!bytes) bytes = MappedBytesOf(address);
  if (!bytes) return std::string(address);
  if (IsMapped(*bytes)) {
    (*bytes)[15] = 0;
    return MappedIpv4Text(*bytes) + "/24";
  }
  std::fill(bytes->begin() + kKeptNetworkLength / 8, bytes->end(), 0);
  return Format("%s/%i", CanonicalIpv6(*bytes), kKeptNetworkLength);
}

bool IsLoopbackAddress(std::string_view address) {
  if (EqualsNoCase(address, kIpv4Loopback)) return true;
  const std::optional<Ipv6Bytes> bytes = ParseIpv6(address);
  if (!bytes) return false;
  return *bytes == kIpv6Loopback || (IsMapped(*bytes) && MappedIpv4Text(*bytes) == kIpv4Loopback);
}

bool IsClientAddress(std::string_view text) {
  if (IsIpv6Text(text)) return ParseIpv6(text).has_value();
  return MappedBytesOf(text).has_value();
}

// A canonical IPv6 text is cut after a whole group, so that what is left
// reads as the address's first groups; the marker shows that more followed.
std::string ShortAddressText(std::string_view address, std::size_t width) {
  if (address.size() <= width) return std::string(address);
  const std::size_t room = width > kCutMarker.size() ? width - kCutMarker.size() : 0;
  const std::optional<Ipv6Bytes> bytes = ParseIpv6(address);
  if (!bytes) return std::string(address.substr(0, room)) + std::string(kCutMarker);
  if (IsMapped(*bytes)) return MappedIpv4Text(*bytes);
  const std::string canonical = CanonicalIpv6(*bytes);
  if (canonical.size() <= width) return canonical;
  std::string_view kept = std::string_view(canonical).substr(0, room);
  if (canonical[kept.size()] != ':') kept = kept.substr(0, kept.rfind(':') + 1);
  kept = TrimRight(kept, ":");
  return std::string(kept) + std::string(kCutMarker);
}

}  // namespace vellumo
