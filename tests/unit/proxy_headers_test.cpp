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

// Where the walk from the right meets an element that names no address,
// nobody knows who stood beyond it, and the client is "unknown": never the
// proxy's own address, which the administration filters may admit.
TEST(ProxyHeaders, AnUnreadableHopMakesTheClientUnknown) {
  const char* const xForwardedFor[] = {
      "garbage", "unknown", "203.0.113.7,", "203.0.113.7, unknown", "203.0.113.7 198.51.100.1",
      "203.0.113.256", "203.0.113.*", "10.0.0.0/8", "[203.0.113.7]", "[2001:db8::1",
      "[2001:db8::1]x", "203.0.113.7:port", "203.0.113.7:123456", "fe80::1%eth0",
      "host.example.org", "\"", "\"203.0.113.7\"", "203.0.113.7, \"127.0.0.1",
  };
  for (const char* header : xForwardedFor) {
    EXPECT_EQ(ClientBehindProxies(kLocalProxy, kLocalProxy, ProxyHeaders{header, ""}), "unknown")
        << header;
  }
  const char* const forwarded[] = {
      "for=unknown", "for=_hidden", "by=203.0.113.7", "for=\"203.0.113.7", "for=\"203.0.113.7\"x",
      "for=203.0.113.7;for=198.51.100.1", "for=", "for=203.0.113.7, proto=https", "for=\"",
      "for=203.0.113.7, for=\"", "for=\"203.0.113.7\\\"",
  };
  for (const char* header : forwarded) {
    EXPECT_EQ(ClientBehindProxies(kLocalProxy, kLocalProxy, ProxyHeaders{"", header}), "unknown")
        << header;
  }
  // Past a trusted hop as well: the walk has not reached the client.
  EXPECT_EQ(ClientBehindProxies(kLocalProxy, "127.0.0.1 10.0.0.2",
                                ProxyHeaders{"unknown, 10.0.0.2", ""}),
            "unknown");
}

// Whatever a client sends is what the proxy's own element follows: a quote
// of the client's never joins that element to its own text.
TEST(ProxyHeaders, AClientsQuotesStayInItsOwnElements) {
  const Case cases[] = {
      // X-Forwarded-For has no quoted strings: a quote is an unreadable element.
      {"127.0.0.1", kLocalProxy, "\", 203.0.113.7", "", "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "\"198.51.100.1, 10.0.0.9\", 203.0.113.7", "", "203.0.113.7"},
      {"127.0.0.1", "127.0.0.1 10.0.0.2", "\", 203.0.113.7, 10.0.0.2", "", "203.0.113.7"},
      // An unterminated quoted string in Forwarded ends with its element.
      {"127.0.0.1", kLocalProxy, "", "for=\", for=203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "", "for=\"x, for=\"[2001:db8::7]:4711\"", "2001:db8::7"},
      {"127.0.0.1", kLocalProxy, "", "for=\"\\\", for=\"203.0.113.7\"", "203.0.113.7"},
      {"127.0.0.1", kLocalProxy, "", "\", for=203.0.113.7;proto=https", "203.0.113.7"},
      // A quoted comma or semicolon stays inside its string.
      {"127.0.0.1", kLocalProxy, "", "for=\"[2001:db8::1]\";host=\"a, b\"", "2001:db8::1"},
      {"127.0.0.1", kLocalProxy, "", "for=203.0.113.7;ext=\"x\\\", y\"", "203.0.113.7"},
  };
  CheckAll(cases);
}

}  // namespace
}  // namespace vellumo
