#include "platform/address.h"

#include <arpa/inet.h>

#include <string>

namespace vellumo {
namespace {

// The longest text of an IPv6 address: eight groups of four digits whose
// last two are written as a dotted IPv4 address (INET6_ADDRSTRLEN less its
// terminating NUL). A longer text is no address, whatever it holds.
constexpr std::size_t kMaxIpv6Text = INET6_ADDRSTRLEN - 1;

}  // namespace

std::optional<Ipv6Bytes> ReadIpv6Text(std::string_view text) {
  // The reader takes a NUL-terminated text: one with a NUL inside would be
  // read only up to it.
  if (text.empty() || text.size() > kMaxIpv6Text || text.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  const std::string terminated(text);
  Ipv6Bytes bytes{};
  if (inet_pton(AF_INET6, terminated.c_str(), bytes.data()) != 1) return std::nullopt;
  return bytes;
}

}  // namespace vellumo
