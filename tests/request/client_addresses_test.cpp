// Client addresses of today: an IPv6 poster's whole address kept with the
// entry and shown to the administrator, the client behind a trusted
// reverse proxy, and the signers' addresses kept from visitors.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::ErrorPage;
using vtest::FormPost;
using vtest::kRecordSize;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

constexpr const char* kLongAddress = "2001:db8:85a3:0:0:8a2e:370:7334";
constexpr std::size_t kIpOffset = 18;
constexpr std::size_t kMessageOffset = 93;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string AddressRow(const std::string& address) {
  return "IP Address</td><td class=cellback width=\"500\">" + address + "</td>";
}

// The administration page at the newest entry, from the administrator.
Response AdminPage(const SignedBook& book) {
  Request request;
  request.query = "book=Family&admin&pos=last";
  return book.box.run(request);
}

// The record holds the short form where readers of the old layout look, the
// whole address after the message; the administration page shows it whole.
TEST(ClientAddresses, AnIpv6PostersWholeAddressIsKept) {
  SignedBook book;
  ASSERT_EQ(book.post(EntryForm("Ann", "", "Hello from IPv6"), kLongAddress).exitStatus, 0);
  const std::string record = book.newest();
  ASSERT_EQ(record.size(), kRecordSize);
  EXPECT_EQ(record.substr(kIpOffset, 15), "2001:db8:85a3..");
  EXPECT_EQ(record.substr(kMessageOffset, 16), std::string("Hello from IPv6") + '\0');
  EXPECT_TRUE(Has(record, std::string("ip=") + kLongAddress));
  EXPECT_TRUE(Has(AdminPage(book).body, AddressRow(kLongAddress)));

  // A message that fills its field leaves no room: the short form stands.
  ASSERT_EQ(book.post(EntryForm("Bob", "", std::string(4096, 'm')), kLongAddress).exitStatus, 0);
  EXPECT_EQ(book.newest().substr(kMessageOffset, 4096), std::string(4096, 'm'));
  EXPECT_TRUE(Has(AdminPage(book).body, AddressRow("2001:db8:85a3..")));
}

// With ShortAddresses the entry, its alert and its log line keep the
// signer's network only.
TEST(ClientAddresses, ABookThatKeepsOnlyNetworks) {
  SignedBook book("[Family]\nShortAddresses=True\n");
  struct Case {
    const char* address;
    const char* kept;
  };
  const Case cases[] = {{"203.0.113.9", "203.0.113.0/24"}, {kLongAddress, "2001:db8:85a3::/48"}};
  for (const Case& c : cases) {
    ASSERT_EQ(book.post(EntryForm("Ann", "", "Hello"), c.address).exitStatus, 0) << c.address;
    const std::string record = book.newest();
    EXPECT_FALSE(Has(record, c.address)) << c.address;
    EXPECT_TRUE(Has(AdminPage(book).body, AddressRow(c.kept))) << c.address;
    EXPECT_TRUE(Has(book.log(), std::string("\"") + c.kept + "\",\"New-Entry\"")) << c.address;
  }
}

constexpr const char* kCss = "/css/Family.css";
constexpr const char* kAgent = "TestAgent/1.0";
constexpr const char* kAdministrationHeading = "<h2><center>Guestbook Administration</center></h2>";

// A request that came through a proxy: REMOTE_ADDR and the proxy's headers.
Request ThroughProxy(const std::string& remote, const std::string& xForwardedFor,
                     const std::string& forwarded = "") {
  Request request;
  request.remoteAddr = remote;
  if (!xForwardedFor.empty()) request.env["HTTP_X_FORWARDED_FOR"] = xForwardedFor;
  if (!forwarded.empty()) request.env["HTTP_FORWARDED"] = forwarded;
  return request;
}

std::string NotPermitted(const std::string& address) {
  return ErrorPage(kCss, "IP address \"" + address + "\" is not permitted to access this page",
                   vtest::kBackToBook);
}

// Who the administration page takes the client for, with the default
// AdminFilter (127.0.0.1): the page itself, or the refusal naming the
// address. Behind a proxy on the same machine, only TrustedProxies keeps
// every visitor from being the administrator; and only a trusted proxy's
// headers count.
TEST(ClientAddresses, ATrustedProxyNamesTheClient) {
  const struct {
    const char* trusted;
    Request request;
    std::optional<std::string> refused;  // nothing: the administration page
  } cases[] = {
      {"", ThroughProxy("127.0.0.1", "203.0.113.7"), std::nullopt},  // headers ignored
      {"127.0.0.1", ThroughProxy("127.0.0.1", "203.0.113.7"), "203.0.113.7"},
      {"127.0.0.1", ThroughProxy("::1", "203.0.113.7"), "203.0.113.7"},
      {"127.0.0.1", ThroughProxy("198.51.100.9", "127.0.0.1"), "198.51.100.9"},  // spoofed
      {"127.0.0.1", ThroughProxy("198.51.100.9", "", "for=127.0.0.1"), "198.51.100.9"},
      {"127.0.0.1 10.0.0.2", ThroughProxy("127.0.0.1", "127.0.0.1, 203.0.113.7, 10.0.0.2"),
       "203.0.113.7"},  // a chain, with a spoofed entry at its left
      {"127.0.0.1", ThroughProxy("127.0.0.1", "", "for=\"[2001:db8::7]:4711\";proto=https"),
       "2001:db8::7"},
      {"127.0.0.1", ThroughProxy("127.0.0.1", ""), std::nullopt},  // the proxy's own request
      // A header that cannot be read names nobody, and nobody is not the
      // proxy: a visitor's quote never makes him the administrator.
      {"127.0.0.1", ThroughProxy("127.0.0.1", "unknown"), "unknown"},
      {"127.0.0.1", ThroughProxy("127.0.0.1", "203.0.113.7, garbage"), "unknown"},
      {"127.0.0.1", ThroughProxy("127.0.0.1", "\""), "unknown"},
      {"127.0.0.1", ThroughProxy("127.0.0.1", "", "for=\""), "unknown"},
      {"127.0.0.1", ThroughProxy("127.0.0.1", "\", 203.0.113.7"), "203.0.113.7"},
  };
  for (const auto& c : cases) {
    SignedBook book(std::string("[Config]\nTrustedProxies=") + c.trusted + "\n");
    Request request = c.request;
    request.query = "book=Family&admin";
    const Response out = book.box.run(request);
    const std::string trace = *c.request.remoteAddr + " trusting " + c.trusted;
    if (!c.refused) {
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_TRUE(Has(out.body, kAdministrationHeading)) << trace;
      continue;
    }
    EXPECT_EQ(out.exitStatus, 1) << trace;
    EXPECT_EQ(out.body, NotPermitted(*c.refused)) << trace;
    EXPECT_EQ(book.log(), LogLine(*c.refused, "Admin-Denied", kAgent)) << trace;
  }
}

// The client named by the proxy is the one the block list, posting and the
// log see: a ban holds for that visitor alone, not for everybody behind the
// proxy.
TEST(ClientAddresses, BansAndEntriesBehindAProxyAreTheClients) {
  SignedBook book("[Config]\nTrustedProxies=127.0.0.1\n");
  book.box.writeFile("Vellumo-ipblock.txt", "203.0.113.7\r\nunknown\r\n");
  Request banned = ThroughProxy("127.0.0.1", "203.0.113.7");
  banned.query = "book=Family";
  const Response refused = book.box.run(banned);
  EXPECT_EQ(refused.body, ErrorPage(kCss, "Your IP address (203.0.113.7) is blocked from "
                                          "access to this page<p>",
                                    vtest::kBackToBook));
  // Whoever sends a header that cannot be read is banned as "unknown".
  Request unreadable = ThroughProxy("127.0.0.1", "\"");
  unreadable.query = "book=Family";
  EXPECT_EQ(book.box.run(unreadable).body,
            ErrorPage(kCss, "Your IP address (unknown) is blocked from access to this page<p>",
                      vtest::kBackToBook));

  Request post = FormPost(EntryForm("Ann", "", "Hello"), "127.0.0.1");
  post.env["HTTP_X_FORWARDED_FOR"] = "203.0.113.8";
  ASSERT_EQ(book.run(post).exitStatus, 0);
  EXPECT_EQ(book.newest().substr(kIpOffset, 15), std::string("203.0.113.8") + std::string(4, '\0'));
  EXPECT_EQ(book.log(), LogLine("203.0.113.7", "IP-Banned", kAgent) +
                            LogLine("unknown", "IP-Banned", kAgent) +
                            vtest::NewEntryLine("203.0.113.8"));
}

// Visitors see no signer's address unless the book shows them; the
// administrator always does. The e-mail address stands in the page only as
// character references.
TEST(ClientAddresses, SignersAddressesAreTheAdministrators) {
  for (const char* settings :
       {"", "[Family]\nShowAddresses=False\n", "[Family]\nShowAddresses=True\n"}) {
    SignedBook book(settings);
    ASSERT_EQ(book.post(EntryForm("Ann", "ann@example.org", "Hello")).exitStatus, 0) << settings;
    Request view;
    view.query = "book=Family";
    view.remoteAddr = "10.0.0.8";
    const Response page = book.box.run(view);
    const bool shown = std::string(settings).find("True") != std::string::npos;
    EXPECT_EQ(Has(page.body, "IP Address"), shown) << settings;
    EXPECT_EQ(Has(page.body, AddressRow(vtest::kVisitor)), shown) << settings;
    EXPECT_TRUE(Has(AdminPage(book).body, AddressRow(vtest::kVisitor))) << settings;

    EXPECT_TRUE(Has(page.body, "<a href=\"mailto:&#97;&#110;&#110;&#64;&#101;")) << settings;
    EXPECT_FALSE(Has(page.body, "ann@example.org")) << settings;
    EXPECT_FALSE(Has(page.body, "antispam")) << settings;
  }
}

}  // namespace
