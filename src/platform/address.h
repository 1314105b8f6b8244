#pragma once
// The system's reader of numeric address texts (inet_pton). It knows every
// written form of an IPv6 address (compressed "::", leading zeros, upper-case
// hex digits, a dotted IPv4 tail) and refuses everything else: zone indices
// ("fe80::1%eth0"), too many groups, a second "::", groups of more than four
// hex digits, stray characters.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vellumo {

using Ipv6Bytes = std::array<std::uint8_t, 16>;

// The 16 bytes of an IPv6 address text, network order; nothing when the
// text is no IPv6 address.
std::optional<Ipv6Bytes> ReadIpv6Text(std::string_view text);

}  // namespace vellumo
