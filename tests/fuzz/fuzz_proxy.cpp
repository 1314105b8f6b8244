// The client behind a trusted proxy. Line 1 of the input is REMOTE_ADDR,
// line 2 the TrustedProxies setting, line 3 the X-Forwarded-For header and
// the rest the Forwarded header (a missing line is empty). Whatever the
// headers hold, the client is the request's own address or a valid address
// from a header of a trusted proxy, and what a client wrote to the left of
// the address found changes nothing.
#include <cstdint>
#include <string>
#include <string_view>

#include "access/address_match.h"
#include "access/proxy_headers.h"
#include "fuzz_input.h"

namespace {

using vellumo::fuzz::InputText;
using vellumo::fuzz::TakeLine;

// The longest text of an IPv6 address, the IPv4-mapped form written out.
constexpr std::size_t kLongestAddress = 45;

std::string_view NextLine(std::string_view& input) {
  std::string_view line;
  if (TakeLine(input, line)) return line;
  line = input;
  input = std::string_view();
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  const std::string_view remote = NextLine(input);
  const std::string_view trusted = NextLine(input);
  const std::string_view xForwardedFor = NextLine(input);
  const std::string_view forwarded = input;
  const vellumo::ProxyHeaders headers{xForwardedFor, forwarded};

  const std::string client = vellumo::ClientBehindProxies(remote, trusted, headers);
  FUZZ_CHECK(vellumo::ClientBehindProxies(remote, "", headers) == remote);
  if (client == remote) return 0;
  // Only a trusted proxy's headers count, and only for an address.
  FUZZ_CHECK(vellumo::MatchFilterList(trusted, remote));
  FUZZ_CHECK(vellumo::IsClientAddress(client));
  FUZZ_CHECK(client.size() <= kLongestAddress);
  // A client found beyond the trusted proxies stays the client whatever
  // stands further left in the header it came from.
  if (vellumo::MatchFilterList(trusted, client)) return 0;
  const bool fromXForwardedFor = xForwardedFor.find_first_not_of(" \t") != std::string_view::npos;
  const std::string before = "198.51.100.1, ";
  const std::string longerXForwardedFor =
      fromXForwardedFor ? before + std::string(xForwardedFor) : std::string(xForwardedFor);
  const std::string longerForwarded =
      fromXForwardedFor ? std::string(forwarded) : "for=" + before + std::string(forwarded);
  FUZZ_CHECK(vellumo::ClientBehindProxies(remote, trusted,
                                          vellumo::ProxyHeaders{longerXForwardedFor,
                                                                longerForwarded}) == client);
  return 0;
}
