#include "access/proxy_headers.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

constexpr const char* kLocalProxy = "127.0.0.1";

struct Case {
  const char* remote;
  const char* trusted;
  const char* xForwardedFor;
  const char* forwarded;
  const char* client;
};

template <std::size_t N>
void CheckAll(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(ClientBehindProxies(c.remote, c.trusted, ProxyHeaders{c.xForwardedFor, c.forwarded}),
              c.client)
        << "from " << c.remote << " trusting \"" << c.trusted << "\", X-Forwarded-For \""
        << c.xForwardedFor << "\", Forwarded \"" << c.forwarded << "\"";
  }
}

// The headers count only for a request from a trusted proxy: anybody else
// can write them.
TEST(ProxyHeaders, OnlyATrustedProxyNamesTheClient) {
  const Case cases[] = {
      {"127.0.0.1", "", "203.0.113.7", "", "127.0.0.1"},  // nothing trusted: no header counts
      {"127.0.0.1", kLocalProxy, "203.0.113.7", "", "203.0.113.7"},
      {"::1", kLocalProxy, "203.0.113.7", "", "203.0.113.7"},  // the loopback in either form
      {"198.51.100.9", kLocalProxy, "127.0.0.1", "", "198.51.100.9"},  // spoofed by a client
      {"198.51.100.9", kLocalProxy, "", "for=127.0.0.1", "198.51.100.9"},
      {"10.1.2.3", "10.1", "203.0.113.7", "", "203.0.113.7"},  // a leading-octets pattern
      {"fd00::5", "fd00::/8", "2001:db8::7", "", "2001:db8::7"},
      {"fe00::5", "fd00::/8", "2001:db8::7", "", "fe00::5"},
      {"127.0.0.1", kLocalProxy, "", "", "127.0.0.1"},  // the proxy's own request
  };
  CheckAll(cases);
}

// Each proxy adds the address it took the request from at the right: the
// client is the rightmost address that is not a trusted proxy, whatever a
// client wrote further left.
TEST(ProxyHeaders, ChainsAreWalkedFromTheRight) {
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1 10.0.0.2", "203.0.113.7, 10.0.0.2", "", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1 10.0.0.2", "127.0.0.1, 198.51.100.1, 203.0.113.7, 10.0.0.2", "",
       "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "198.51.100.1, 10.0.0.2", "", "10.0.0.2"},  // 10.0.0.2 untrusted
      {"127.0.0.1", "127.0.0.1 10.0.0.2", "10.0.0.2", "", "10.0.0.2"},  // all trusted: the leftmost
      {"127.0.0.1", "127.0.0.1 10.0.0.2", "",
       "for=203.0.113.7;proto=https, for=10.0.0.2;by=127.0.0.1", "203.0.113.7"},
  };
  CheckAll(cases);
}

// The written forms of an address in each header: ports, brackets, quotes,
// parameter names in any case.
TEST(ProxyHeaders, AddressFormsInBothHeaders) {
  const Case cases[] = {
      {"127.0.0.1", kLocalProxy, " 203.0.113.7:4711 ", "", "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "2001:db8::7", "", "2001:db8::7"},
      {"127.0.0.1", kLocalProxy, "[2001:db8::7]:4711", "", "2001:db8::7"},
      {"127.0.0.1", kLocalProxy, "", "For=\"[2001:db8:cafe::17]:4711\"", "2001:db8:cafe::17"},
      {"127.0.0.1", kLocalProxy, "", "for=\"192.0.2.60:_hidden\"", "192.0.2.60"},
      {"127.0.0.1", kLocalProxy, "", "proto=http;for=192.0.2.60;by=203.0.113.43", "192.0.2.60"},
      {"127.0.0.1", kLocalProxy, "", "for=\"[2001:db8::1]\";host=\"a,b;c\"", "2001:db8::1"},
      {"127.0.0.1", kLocalProxy, "", "for=\"\\[2001:db8::1\\]\"", "2001:db8::1"},  // escapes
      {"127.0.0.1", kLocalProxy, "", "for=::ffff:192.0.2.1", "::ffff:192.0.2.1"},
      // X-Forwarded-For wins when both are sent: a proxy that adds to it
      // passes on a Forwarded header that the client made up.
      {"127.0.0.1", kLocalProxy, "203.0.113.7", "for=198.51.100.1", "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "  ", "for=198.51.100.1", "198.51.100.1"},
  };
  CheckAll(cases);
}

// A header, or the element where the walk stands, that names no address
// leaves the last address reached: nobody knows who stood beyond it.
TEST(ProxyHeaders, MalformedHeadersNameNobody) {
  const char* const proxyOnly[] = {
      "garbage", "unknown", "203.0.113.7,", "203.0.113.7, unknown", "203.0.113.7 198.51.100.1",
      "203.0.113.256", "203.0.113.*", "10.0.0.0/8", "[203.0.113.7]", "[2001:db8::1",
      "[2001:db8::1]x", "203.0.113.7:port", "203.0.113.7:123456", "fe80::1%eth0",
      "host.example.org",
  };
  for (const char* header : proxyOnly) {
    EXPECT_EQ(ClientBehindProxies(kLocalProxy, kLocalProxy, ProxyHeaders{header, ""}), kLocalProxy)
        << header;
  }
  const char* const forwardedProxyOnly[] = {
      "for=unknown", "for=_hidden", "by=203.0.113.7", "for=\"203.0.113.7", "for=\"203.0.113.7\"x",
      "for=203.0.113.7;for=198.51.100.1", "for=", "for=203.0.113.7, proto=https",
  };
  for (const char* header : forwardedProxyOnly) {
    EXPECT_EQ(ClientBehindProxies(kLocalProxy, kLocalProxy, ProxyHeaders{"", header}), kLocalProxy)
        << header;
  }
  // Past a trusted hop, the walk stops at that hop.
  EXPECT_EQ(ClientBehindProxies(kLocalProxy, "127.0.0.1 10.0.0.2",
                                ProxyHeaders{"unknown, 10.0.0.2", ""}),
            "10.0.0.2");
}

}  // namespace
}  // namespace vellumo
