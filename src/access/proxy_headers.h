#pragma once
// The client behind a reverse proxy. A web server behind a proxy sees every
// visitor arrive from the proxy's address: behind a proxy on the same
// machine that is 127.0.0.1, the administrator's address, so every visitor
// would pass the administration filters and a ban of one would ban all.
// Such a proxy names the address it took the request from in a header, and
// so does every proxy after it, each adding to the right. Only the
// `TrustedProxies` setting says whose headers count: any client can send
// the same headers itself, so a header is read only when the request comes
// from a trusted proxy, and only as far as its chain runs through trusted
// proxies.
#include <string>
#include <string_view>

namespace vellumo {

// The headers as the web server passes them; an absent header reads as the
// empty text.
struct ProxyHeaders {
  std::string_view xForwardedFor{};  // HTTP_X_FORWARDED_FOR: "client, proxy1, proxy2"
  std::string_view forwarded{};      // HTTP_FORWARDED (RFC 7239): "for=client, for=proxy1"
};

// The client that a trusted proxy's header leaves unnamed. It is no address:
// no address filter, AdminFilter pattern or wildcard admits it, nor is it the
// loopback address, while the block list, the rate limit and the log take it
// as they take any client (RFC 7239 writes an unknown node so too).
constexpr std::string_view kUnknownClient = "unknown";

// The client's address for a request that came from remoteAddress. Unless
// the trusted list (filter patterns: IPv4 and IPv6 addresses and prefixes,
// as in AdminFilter) covers remoteAddress, that is the client. Otherwise the
// proxy's header is walked from its right-hand end: each address there is
// the one that the proxy after it took the request from, so the walk goes
// on while the address is itself a trusted proxy, and the first address
// that is not one is the client. An element that names no address (a
// name, "unknown", an obfuscated identifier, a malformed text) ends the
// walk with kUnknownClient: nobody knows who stood beyond it, and the
// proxy's own address, which the administration filters may well admit,
// must never stand in for a visitor. A chain made only of trusted proxies
// gives its leftmost address; a request from a trusted proxy without either
// header is the proxy's own.
//
// X-Forwarded-For is read when it is present and not blank, Forwarded
// otherwise: every common proxy adds to X-Forwarded-For, and one that adds
// to it keeps passing on a Forwarded header that the client made up.
// X-Forwarded-For is a plain comma list, without quoted strings. An element
// of either header is an IPv4 address, an IPv6 address with or without
// brackets, either with a port (":8080", or an obfuscated "_port" in
// Forwarded); Forwarded takes the `for=` parameter of each element, a
// quoted string or a token, its name in any case. A quote that a client
// leaves open in Forwarded stays inside its own element.
std::string ClientBehindProxies(std::string_view remoteAddress, std::string_view trustedProxies,
                                const ProxyHeaders& headers);

}  // namespace vellumo
