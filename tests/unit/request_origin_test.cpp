#include "access/request_origin.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

constexpr const char* kHost = "127.0.0.1:8080";

struct OriginCase {
  const char* why;
  OriginHeaders headers;  // fetchSite, fetchDest, origin, referer, accept
  const char* httpHost;
  bool foreign;
  const char* serverPort = "8080";
};

TEST(RequestOrigin, WhatTheBrowserSaysDecides) {
  const OriginCase cases[] = {
      // A form post always says where it came from; one that says nothing
      // hid it.
      {"no headers: a command-line client", {}, kHost, true},
      {"no headers and no host", {}, "", true},
      // What Chromium sends for the administrator's own use.
      {"typed address", {"none", "document", "", ""}, kHost, false},
      {"link or form on the page", {"same-origin", "document", kHost, ""}, kHost, false},
      {"values in odd case, blanks around them",
       {" Same-Origin\t", "DOCUMENT ", "", ""}, kHost, false},
      // Pages of other sites, and what a page may load.
      {"another port of the same host", {"same-site", "document", "", ""}, kHost, true},
      {"another site", {"cross-site", "document", "", ""}, kHost, true},
      {"value no browser sends", {"same-origin-ish", "document", "", ""}, kHost, true},
      {"image on this site's page", {"same-origin", "image", "", ""}, kHost, true},
      {"script's fetch", {"same-origin", "empty", "", ""}, kHost, true},
      {"form in a frame", {"same-origin", "iframe", "", ""}, kHost, true},
      {"image, without Sec-Fetch-Site", {"", "image", "", ""}, kHost, true},
      {"destination alone", {"", "document", "", ""}, kHost, true},
      // Sec-Fetch-Site decides alone where a browser sends it.
      {"Origin behind a proxy", {"same-origin", "document", "http://inside:81", ""}, kHost, false},
      // Browsers without Sec-Fetch headers, and plain HTTP under a host name.
      {"own Origin", {"", "", "http://127.0.0.1:8080", ""}, kHost, false},
      {"own Origin in capitals", {"", "", "HTTP://Guests.Example:8080", ""}, "guests.example:8080",
       false},
      {"own Origin over https", {"", "", "https://guests.example", ""}, "guests.example", false,
       "443"},
      {"own Origin, default port", {"", "", "http://guests.example", ""}, "guests.example", false,
       "80"},
      {"Origin of another port", {"", "", "http://127.0.0.1:9999", ""}, kHost, true},
      {"Origin without the port", {"", "", "http://127.0.0.1", ""}, kHost, true},
      {"Origin with a port the server lacks", {"", "", "http://127.0.0.1:8080", ""}, "127.0.0.1",
       true, "80"},
      {"Origin with a port the host lacks, no server port",
       {"", "", "http://127.0.0.1:8080", ""}, "127.0.0.1", true, ""},
      // Servers that pass the host without its port (nginx's own settings).
      {"host without its port", {"", "", "http://127.0.0.1:8080", ""}, "127.0.0.1", false},
      {"host without its port, Origin of another port", {"", "", "http://127.0.0.1:9999", ""},
       "127.0.0.1", true},
      {"the scheme's own port written out", {"", "", "https://guests.example", ""},
       "guests.example:443", false},
      {"http Origin to the https port", {"", "", "http://guests.example", ""}, "guests.example",
       true, "443"},
      {"IPv6 host", {"", "", "http://[::1]:8080", ""}, "[::1]:8080", false},
      {"IPv6 host, another port", {"", "", "http://[::1]:9999", ""}, "[::1]", true},
      {"Origin null", {"", "", "null", ""}, kHost, true},
      {"Origin but no host", {"", "", "http://127.0.0.1:8080", ""}, "", true},
      {"Origin naming the host inside a longer one",
       {"", "", "http://127.0.0.1:8080.evil.example", ""}, kHost, true},
      {"own Referer", {"", "", "", "http://127.0.0.1:8080/cgi-bin/Vellumo?admin"}, kHost, false},
      {"Referer with user information", {"", "", "", "http://user@127.0.0.1:8080/"}, kHost, false},
      {"Referer whose user information is the host",
       {"", "", "", "http://127.0.0.1:8080@evil.example/"}, kHost, true},
      {"Referer naming the host in its query",
       {"", "", "", "http://evil.example/?u=http://127.0.0.1:8080/"}, kHost, true},
      {"Referer of another port", {"", "", "", "http://127.0.0.1:9999/page"}, kHost, true},
      {"Referer that is no address", {"", "", "", "127.0.0.1:8080"}, kHost, true},
      {"Origin decides over Referer",
       {"", "", "http://evil.example", "http://127.0.0.1:8080/"}, kHost, true},
      {"own Origin, foreign Referer",
       {"", "", "http://127.0.0.1:8080", "http://evil.example/"}, kHost, false},
      // Without Sec-Fetch headers, the Accept header tells a page from an
      // image or a script that this site's own page made the browser load.
      {"own Referer, a link followed",
       {"", "", "", "http://guests.example/cgi-bin/Vellumo",
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
       "guests.example", false, "80"},
      {"own Referer, an image in an entry",
       {"", "", "", "http://guests.example/cgi-bin/Vellumo", "image/avif,image/webp,*/*"},
       "guests.example", true, "80"},
      {"own Referer, a script", {"", "", "", "http://guests.example/", "*/*"}, "guests.example",
       true, "80"},
      {"own Referer, Accept in odd case", {"", "", "", "http://guests.example/", " TEXT/HTML "},
       "guests.example", false, "80"},
      {"no Origin or Referer: Accept alone decides nothing", {"", "", "", "", "*/*"}, kHost,
       true},
      {"Sec-Fetch-Site decides alone, whatever Accept says",
       {"same-origin", "document", "", "", "*/*"}, kHost, false},
  };
  // The server knows itself as guests.example; 127.0.0.1 and [::1] are the
  // machine's own names.
  for (const OriginCase& c : cases) {
    EXPECT_EQ(IsForeignRequest(c.headers, SiteFacts{c.httpHost, c.serverPort, "guests.example"}),
              c.foreign)
        << c.why;
  }
}

// A page of another site whose name was made to lead to this server (DNS
// rebinding) is its own "same-origin" page, under its own name. Only the
// configured site address, else a name the server knows as its own, tells
// it apart; with neither, only the loopback names, which no page of another
// site can make a browser send.
TEST(RequestOrigin, TheHostIsOneOfTheSitesOwnNames) {
  struct Case {
    const char* why;
    SiteFacts site;  // httpHost, serverPort, serverName, siteAddress
    bool own;
  };
  const Case cases[] = {
      {"site address: its host", {"guests.example", "443", "", "https://guests.example/"}, true},
      {"site address: its host in capitals, another port",
       {"GUESTS.example:8443", "8443", "", "https://guests.example"}, true},
      {"site address: another name", {"rebind.test", "443", "rebind.test", "https://guests.example"},
       false},
      {"site address: the loopback is another name",
       {"127.0.0.1:8080", "8080", "", "https://guests.example"}, false},
      {"site address: an IPv6 host", {"[2001:db8::1]:8080", "8080", "", "http://[2001:db8::1]:8080"},
       true},
      {"server name: itself", {"guests.example", "80", "Guests.Example"}, true},
      {"server name with its port", {"guests.example:8080", "8080", "guests.example:8080"}, true},
      {"server name: another name", {"rebind.test", "80", "guests.example"}, false},
      {"server name: the loopback still", {"localhost:8080", "8080", "guests.example"}, true},
      {"server name as a bare IPv6 address", {"[::1]:8080", "8080", "::1"}, true},
      {"catch-all server name: a name", {"rebind.test:8080", "8080", "_"}, false},
      {"no server name: a name", {"rebind.test", "80", ""}, false},
      {"wildcard server name: a name", {"rebind.test", "80", "*.test"}, false},
      {"nothing configured: localhost", {"LocalHost:8080", "8080", "_"}, true},
      {"nothing configured: 127.0.0.1", {"127.0.0.1:8080", "8080", ""}, true},
      {"nothing configured: [::1]", {"[::1]:8080", "8080", "_"}, true},
      {"nothing configured: another address", {"192.0.2.7", "80", "_"}, false},
      {"nothing configured: a name ending like localhost", {"evil.localhost", "80", "_"}, false},
      {"nothing configured: 127.0.0.1 inside a name", {"127.0.0.1.rebind.test", "80", "_"}, false},
      {"no host at all (HTTP/1.0)", {"", "80", "_"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsSiteHost(c.site), c.own) << c.why;
  }
}

// A change is refused where the host is not the site's, whatever the
// browser's headers say; with the site address set, its port counts too.
TEST(RequestOrigin, TheHostMustBeThisSitesOwnName) {
  const OriginHeaders sameOrigin{"same-origin", "document", "http://evil.test", ""};
  const OriginHeaders plainHttp{"", "", "http://evil.test", ""};
  struct Case {
    const char* why;
    OriginHeaders headers;
    SiteFacts site;  // httpHost, serverPort, serverName, siteAddress
    bool foreign;
  };
  const Case cases[] = {
      {"rebound name, server names itself", sameOrigin, {"evil.test", "80", "guests.example"},
       true},
      {"rebound name over plain HTTP", plainHttp, {"evil.test", "80", "guests.example"}, true},
      {"server's own name", {"same-origin", "document", "http://Guests.Example", ""},
       {"guests.example", "80", "GUESTS.example"}, false},
      {"catch-all server name: a name is refused", sameOrigin, {"evil.test", "80", "_"}, true},
      {"no server name: a name is refused", plainHttp, {"evil.test", "80", ""}, true},
      {"an address cannot be rebound", {"", "", "http://127.0.0.1:8080", ""},
       {"127.0.0.1:8080", "8080", "guests.example"}, false},
      {"nor can localhost", {"", "", "http://localhost", ""}, {"localhost", "80", "guests.example"},
       false},
      {"site address set, host is another name", sameOrigin,
       {"evil.test", "443", "evil.test", "https://guests.example"}, true},
      {"site address set, its own host and Origin",
       {"same-origin", "document", "https://guests.example", ""},
       {"guests.example", "443", "", "https://guests.example/"}, false},
      {"site address set, Origin of another scheme",
       {"same-origin", "document", "http://guests.example", ""},
       {"guests.example", "443", "", "https://guests.example"}, true},
      {"site address set, behind a proxy that passes its own host",
       {"", "", "https://guests.example:8443", ""},
       {"guests.example:8443", "8080", "", "https://guests.example:8443"}, false},
      {"site address set, a host without its port takes the server's", plainHttp,
       {"guests.example", "8080", "", "http://guests.example"}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsForeignRequest(c.headers, c.site), c.foreign) << c.why;
  }
}

}  // namespace
}  // namespace vellumo
