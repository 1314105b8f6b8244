// The client behind a trusted proxy, whatever the client itself sent. The
// first byte of the input says how the proxy wrote the address it took the
// request from (which header, IPv4 or IPv6, with a port or not, among other
// parameters or not, followed by an outer trusted proxy's own hop or not),
// the next sixteen bytes are that address, and the rest is what the client
// sent in the same header, which the proxy keeps at the left of its own.
// Whatever that is, the client found is the address the proxy wrote: never
// the proxy, never another trusted address, never a text of the client's.
// From a proxy that added nothing, the client's text names at most an
// address it holds, or nobody.
#include <cstdint>
#include <string>
#include <string_view>

#include "support/address_match.h"
#include "access/proxy_headers.h"
#include "fuzz_input.h"

namespace {

using vellumo::fuzz::InputText;

// The proxies of the site: the one on the same machine, an outer one on
// the local network, and a private IPv6 range.
constexpr std::string_view kTrusted = "127.0.0.1 10.0.0.2 fd00::/8";
constexpr std::string_view kOuterProxy = "10.0.0.2";
constexpr std::string_view kStranger = "198.51.100.9";
constexpr std::string_view kUnknown = "unknown";
constexpr std::size_t kAddressBytes = 16;
// The longest text of an IPv6 address, the IPv4-mapped form written out.
constexpr std::size_t kLongestAddress = 45;

// What the first byte of the input chooses.
enum Choice : unsigned {
  kForwardedHeader = 1u << 0,
  kIpv6 = 1u << 1,
  kWithPort = 1u << 2,
  kWithParameters = 1u << 3,
  kOuterHop = 1u << 4,
  kRemoteIpv6 = 1u << 5,
};

unsigned char ByteAt(std::string_view input, std::size_t i) {
  return i < input.size() ? static_cast<unsigned char>(input[i]) : 0;
}

std::string HexGroup(unsigned group) {
  constexpr std::string_view kHexDigits = "0123456789abcdef";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kHexDigits[(group >> shift) & 0xF];
  return text;
}

// The address of bytes 1 to 16 as a proxy writes it: four decimal octets,
// or eight groups of four hexadecimal digits.
std::string AddressText(std::string_view input, bool ipv6) {
  std::string text;
  if (!ipv6) {
    for (std::size_t i = 1; i <= 4; ++i) {
      if (!text.empty()) text += '.';
      text += std::to_string(ByteAt(input, i));
    }
    return text;
  }
  for (std::size_t i = 1; i <= kAddressBytes; i += 2) {
    if (!text.empty()) text += ':';
    text += HexGroup(static_cast<unsigned>(ByteAt(input, i)) << 8 | ByteAt(input, i + 1));
  }
  return text;
}

// The node as the proxy writes it into its header: X-Forwarded-For plainly,
// Forwarded as RFC 7239 asks, an IPv6 address in brackets and quoted, as is
// any address with a port.
std::string ProxyHop(const std::string& address, unsigned choice) {
  const bool ipv6 = (choice & kIpv6) != 0;
  const bool port = (choice & kWithPort) != 0;
  const bool forwarded = (choice & kForwardedHeader) != 0;
  std::string node = ipv6 && (port || forwarded) ? "[" + address + "]" : address;
  if (port) node += ":4711";
  if (!forwarded) return node;
  std::string element = "for=" + (ipv6 || port ? "\"" + node + "\"" : node);
  if (choice & kWithParameters) element = "proto=https;" + element + ";by=\"_proxy\"";
  return element;
}

// What the proxy passes on: the client's text, then its own hop, then the
// outer proxy's.
std::string HeaderAsPassedOn(std::string_view client, const std::string& hop, unsigned choice) {
  std::string header(client);
  if (!header.empty()) header += ", ";
  header += hop;
  if (choice & kOuterHop) {
    header += ", ";
    if (choice & kForwardedHeader) header += "for=";
    header += kOuterProxy;
  }
  return header;
}

vellumo::ProxyHeaders InHeader(std::string_view header, unsigned choice) {
  if (choice & kForwardedHeader) return vellumo::ProxyHeaders{"", header};
  return vellumo::ProxyHeaders{header, ""};
}

// The client's text alone, from a proxy that added nothing: a stranger's
// headers count for nothing, and a trusted proxy's name an address they
// hold, or nobody; only a blank header leaves the proxy's own request.
void CheckClientTextAlone(std::string_view client, std::string_view remote, unsigned choice) {
  const vellumo::ProxyHeaders headers = InHeader(client, choice);
  FUZZ_CHECK(vellumo::ClientBehindProxies(kStranger, kTrusted, headers) == kStranger);
  const std::string found = vellumo::ClientBehindProxies(remote, kTrusted, headers);
  if (client.find_first_not_of(" \t") == std::string_view::npos) {
    FUZZ_CHECK(found == remote);
    return;
  }
  if (found == kUnknown) return;
  FUZZ_CHECK(vellumo::IsClientAddress(found));
  FUZZ_CHECK(found.size() <= kLongestAddress);
  FUZZ_CHECK(client.find(found) != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = InputText(data, size);
  const unsigned choice = ByteAt(input, 0);
  const std::string_view client =
      input.size() > 1 + kAddressBytes ? input.substr(1 + kAddressBytes) : std::string_view();
  const std::string_view remote = (choice & kRemoteIpv6) ? "::1" : "127.0.0.1";
  CheckClientTextAlone(client, remote, choice);

  // A visitor on a trusted host may be taken for whoever its own text names.
  const std::string address = AddressText(input, (choice & kIpv6) != 0);
  FUZZ_CHECK(vellumo::IsClientAddress(address));
  if (vellumo::MatchFilterList(kTrusted, address)) return 0;
  const std::string header = HeaderAsPassedOn(client, ProxyHop(address, choice), choice);
  FUZZ_CHECK(vellumo::ClientBehindProxies(remote, kTrusted, InHeader(header, choice)) == address);
  return 0;
}
