#include "access/proxy_headers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "access/address_match.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kForParameter = "for";
constexpr std::size_t kMaxPortDigits = 5;

// One element of a header: the address it names, or nothing.
using Hop = std::optional<std::string>;

// The pieces of text between the separator characters that stand outside a
// quoted string ("..." with backslash escapes), empty pieces kept: a
// quoted Forwarded value may hold a ',' or a ';'.
std::vector<std::string_view> SplitOutsideQuotes(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == separator) {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// A Forwarded value: a token as it stands, or a quoted string without its
// quotes and escapes. Nothing for an unterminated string or text after it.
std::optional<std::string> UnquotedValue(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::string(value);
  std::string text;
  for (std::size_t i = 1; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      text += value[++i];
    } else if (value[i] == '"') {
      if (i + 1 != value.size()) return std::nullopt;
      return text;
    } else {
      text += value[i];
    }
  }
  return std::nullopt;
}

// A port: decimal digits, or in Forwarded an obfuscated one ("_" and
// letters, digits, '.', '_' or '-').
bool IsPort(std::string_view port) {
  if (port.empty()) return false;
  if (port.front() == '_') {
    return std::all_of(port.begin() + 1, port.end(), [](char c) {
      return IsAlnumAscii(c) || c == '.' || c == '_' || c == '-';
    });
  }
  return port.size() <= kMaxPortDigits && std::all_of(port.begin(), port.end(), IsDigitAscii);
}

// The address of a node: "192.0.2.1", "192.0.2.1:8080", "2001:db8::1",
// "[2001:db8::1]" or "[2001:db8::1]:8080". Brackets hold an IPv6 address
// only; a text with one ':' is an IPv4 address and its port.
Hop NodeAddress(std::string_view node) {
  node = Trim(node, kBlanks);
  std::string_view address = node;
  if (!node.empty() && node.front() == '[') {
    const std::size_t close = node.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    address = node.substr(1, close - 1);
    const std::string_view rest = node.substr(close + 1);
    if (!rest.empty() && (rest.front() != ':' || !IsPort(rest.substr(1)))) return std::nullopt;
    if (address.find(':') == std::string_view::npos) return std::nullopt;
  } else if (std::count(node.begin(), node.end(), ':') == 1) {
    const std::size_t colon = node.find(':');
    if (!IsPort(node.substr(colon + 1))) return std::nullopt;
    address = node.substr(0, colon);
  }
  if (!IsClientAddress(address)) return std::nullopt;
  return std::string(address);
}

// X-Forwarded-For: a comma-separated list of nodes.
std::vector<Hop> XForwardedForHops(std::string_view header) {
  std::vector<Hop> hops;
  for (std::string_view element : SplitOutsideQuotes(header, ',')) {
    hops.push_back(NodeAddress(element));
  }
  return hops;
}

// The `for` node of one Forwarded element ("for=192.0.2.1;proto=https"):
// nothing when the element has none, or more than one.
Hop ForwardedElementHop(std::string_view element) {
  std::optional<std::string> node;
  for (std::string_view pair : SplitOutsideQuotes(element, ';')) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    if (!EqualsNoCase(Trim(pair.substr(0, equals), kBlanks), kForParameter)) continue;
    if (node) return std::nullopt;
    node = UnquotedValue(Trim(pair.substr(equals + 1), kBlanks));
    if (!node) return std::nullopt;
  }
  if (!node) return std::nullopt;
  return NodeAddress(*node);
}

std::vector<Hop> ForwardedHops(std::string_view header) {
  std::vector<Hop> hops;
  for (std::string_view element : SplitOutsideQuotes(header, ',')) {
    hops.push_back(ForwardedElementHop(element));
  }
  return hops;
}

}  // namespace

std::string ClientBehindProxies(std::string_view remoteAddress, std::string_view trustedProxies,
                                const ProxyHeaders& headers) {
  std::string client(remoteAddress);
  if (trustedProxies.empty() || !MatchFilterList(trustedProxies, client)) return client;
  const bool useXForwardedFor = !Trim(headers.xForwardedFor, kBlanks).empty();
  if (!useXForwardedFor && Trim(headers.forwarded, kBlanks).empty()) return client;
  const std::vector<Hop> hops = useXForwardedFor ? XForwardedForHops(headers.xForwardedFor)
                                                 : ForwardedHops(headers.forwarded);
  for (auto hop = hops.rbegin(); hop != hops.rend() && hop->has_value(); ++hop) {
    client = **hop;
    if (!MatchFilterList(trustedProxies, client)) break;
  }
  return client;
}

}  // namespace vellumo
