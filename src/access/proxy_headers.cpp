#include "access/proxy_headers.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "support/address_match.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kForParameter = "for";
constexpr std::size_t kMaxPortDigits = 5;

// One element of a header: the address it names, or nothing.
using Hop = std::optional<std::string>;

// Whether the '"' at `at` is escaped: an odd run of backslashes stands
// right before it. Inside a well-formed quoted string a backslash escapes
// the character after it, so a run of them pairs up from its left and only
// an odd run leaves one for the quote.
bool IsEscapedQuote(std::string_view text, std::size_t at) {
  std::size_t backslashes = 0;
  while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
  return backslashes % 2 == 1;
}

// Whether a separator may stand inside a quoted string of the text.
enum class Quotes { kPlain, kQuotedStrings };

// The pieces of a header text between its separators, rightmost first,
// empty pieces kept. In Forwarded a separator inside a quoted string is
// part of the value (a quoted value may hold a ',' or a ';'). The text is
// read from its right-hand end, because that is where the proxies wrote,
// and what they wrote is well-formed: read from the left, a quote the
// client left open would pair with the proxy's own quote and carry the
// proxy's element into the client's text. Read from the right, such a quote
// only ever joins what stands to its left, which the walk never reaches once
// it met that unreadable element.
std::vector<std::string_view> SplitFromRight(std::string_view text, char separator, Quotes quotes) {
  std::vector<std::string_view> pieces;
  bool quoted = false;
  std::size_t end = text.size();
  for (std::size_t i = text.size(); i-- > 0;) {
    if (quotes == Quotes::kQuotedStrings && text[i] == '"' && !IsEscapedQuote(text, i)) {
      quoted = !quoted;
    } else if (!quoted && text[i] == separator) {
      pieces.push_back(text.substr(i + 1, end - i - 1));
      end = i;
    }
  }
  pieces.push_back(text.substr(0, end));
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

// X-Forwarded-For: a plain comma-separated list of nodes. It has no
// quoted strings: a quote is just a character that makes its element
// unreadable, and a comma always ends an element.
std::vector<Hop> XForwardedForHops(std::string_view header) {
  std::vector<Hop> hops;
  for (std::string_view element : SplitFromRight(header, ',', Quotes::kPlain)) {
    hops.push_back(NodeAddress(element));
  }
  return hops;
}

// The `for` node of one Forwarded element ("for=192.0.2.1;proto=https"):
// nothing when the element has none, or more than one.
Hop ForwardedElementHop(std::string_view element) {
  std::optional<std::string> node;
  for (std::string_view pair : SplitFromRight(element, ';', Quotes::kQuotedStrings)) {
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

// Forwarded: comma-separated elements, rightmost first.
std::vector<Hop> ForwardedHops(std::string_view header) {
  std::vector<Hop> hops;
  for (std::string_view element : SplitFromRight(header, ',', Quotes::kQuotedStrings)) {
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
  for (const Hop& hop : hops) {
    if (!hop) return std::string(kUnknownClient);
    client = *hop;
    if (!MatchFilterList(trustedProxies, client)) break;
  }
  return client;
}

}  // namespace vellumo
