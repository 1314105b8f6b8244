// The access decisions in their order: the offline book, the block list, the
// site binding and the address checks of the administrative actions; then
// which action a request gets.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "book_fixture.h"
#include "request_harness.h"

namespace {

using vtest::ErrorPage;
using vtest::kBackToBook;
using vtest::Ini;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::Sandbox;

// The stylesheet path ErrorPage is given for book Family in every expected page of this file.
constexpr const char* kCss = "/css/Family.css";
// The user agent that the tests expect in the third field of each logged denial or ban.
constexpr const char* kAgent = "TestAgent/1.0";
// Finding this heading in a body is how the tests tell that the administration page was served.
constexpr const char* kAdministrationHeading = "<h2><center>Guestbook Administration</center></h2>";
// Posting's answer to a POST without a body.
constexpr const char* kPosting = "Error: POST contained no CONTENT_LENGTH value";
constexpr const char* kOffline = "The guestbook is temporarily offline - Please try again later<p>";
// Appended to the offline page only for a client that the administration filter admits.
constexpr const char* kAdministratorLink =
    "<small>(<a href=\"/cgi-bin/Vellumo?admin&book=Family\">Administrator control</a>)</small><br>";

// A sandbox with the book Family of three entries and the given settings.
struct Book {
  // Writes a three-entry data file and the settings before any request runs. The settings string
  // is raw INI text that Ini turns into the file's form.
  explicit Book(const std::string& settings) {
    box.writeFile("Family.dat", vtest::BookOf(3));
    box.writeFile("Vellumo.ini", Ini(settings));
  }
  // The query is always prefixed with "book=Family&", so an empty query still names the book. The
  // defaults are a loopback GET, which the default AdminFilter admits.
  Response request(const std::string& query, const std::string& address = "127.0.0.1",
                   const std::string& method = "GET") const {
    Request r;
    r.query = "book=Family&" + query;
    r.remoteAddr = address;
    r.method = method;
    return box.run(r);
  }
  // The tests read files back from this sandbox after a request, mostly Family.csv, the book's
  // event log.
  Sandbox box;
};

TEST(RoutingAccess, OfflineBookTurnsVisitorsAwayButNotTheAdministrator) {
  Book book("[Family]\nLocked=True\n");
  // From an address outside the filter, GET and POST get the same plain offline page, with exit
  // status 0 rather than 1.
  for (const char* method : {"GET", "POST"}) {
    Response out = book.request("pos=1", "10.0.0.9", method);
    EXPECT_EQ(out.exitStatus, 0) << method;
    EXPECT_EQ(out.body, ErrorPage(kCss, kOffline)) << method;
  }
  // Only a client the administration filter admits is offered the way in.
  EXPECT_EQ(book.request("pos=1").body, ErrorPage(kCss, std::string(kOffline) + kAdministratorLink));
  // The default loopback client reaches the administration page despite Locked=True, and is told
  // of the lock.
  Response admin = book.request("Admin");
  EXPECT_NE(admin.body.find(kAdministrationHeading), std::string::npos);
  EXPECT_NE(admin.body.find("Database \"Family\" is locked"), std::string::npos);
  // The action that answers decides, not the word "admin": the setup page
  // passes on to its own address check.
  EXPECT_EQ(book.request("setup").body.find("temporarily offline"), std::string::npos);
  // The administrator's offline switch survives the record count.
  EXPECT_NE(book.box.readFile("Vellumo.ini").find("Locked=True"), std::string::npos);
  // No log file appears, so none of these requests logged an event.
  EXPECT_FALSE(book.box.exists("Family.csv"));
}

TEST(RoutingAccess, BlockListRefusesEveryRequestBeforeTheSiteBinding) {
  // Locked=True and a Host binding are both set so that the ban has to win over the offline page
  // and the site check.
  Book book("[Family]\nLocked=True\nHost=example.org\n");
  book.box.writeFile("Vellumo-ipblock.txt", "10.0.0.* ; a whole network\n");
  const std::string banned =
      ErrorPage(kCss, "Your IP address (10.0.0.9) is blocked from access to this page<p>");
  // Each query names an administrative action, and each still gets the ban page. That gives three
  // IP-Banned lines, one per request.
  for (const char* query : {"admin", "admin&setup", "blockfilter&admin"}) {
    Response out = book.request(query, "10.0.0.9");
    EXPECT_EQ(out.exitStatus, 0) << query;
    EXPECT_EQ(out.body, banned) << query;
  }
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("10.0.0.9", "IP-Banned", kAgent) +
                                                 LogLine("10.0.0.9", "IP-Banned", kAgent) +
                                                 LogLine("10.0.0.9", "IP-Banned", kAgent));
}

TEST(RoutingAccess, BanThatCannotBeLoggedSaysSo) {
  Book book("[Family]\nLogFile=logs/family.csv\n");  // the folder logs does not exist
  // The entry is lowercase while the agent sent is "TestAgent/1.0", yet the ban fires. The logging
  // error appears only because logging the ban fails.
  book.box.writeFile("Vellumo-ipblock.txt", "HTTP_USER_AGENT=testagent/1.0\n");
  Response out = book.request("");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body,
            ErrorPage(kCss, "Unable to log event to log file - file may be locked", kBackToBook));
}

TEST(RoutingAccess, SiteBinding) {
  struct Case {
    const char* setting;
    std::optional<std::string> httpHost;
    bool refused;
  };
  // "*" accepts any host and "**" is refused. An absent or empty HTTP_HOST passes, case is ignored
  // and a scheme prefix on the setting is dropped, but a port makes the host differ.
  const Case cases[] = {
      {"*", "example.org", false},
      {"**", "example.org", true},
      {"example.org", std::nullopt, false},
      {"example.org", "", false},
      {"example.org", "EXAMPLE.Org", false},
      {"http://example.org", "example.org", false},
      {"example.org", "other.net", true},
      {"example.org", "example.org:8080", true},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh sandbox, so the check on the log file sees only this request.
    Book book(std::string("[Family]\nHost=") + c.setting + "\n");
    Request r;
    r.query = "book=Family";
    r.host = c.httpHost;
    Response out = book.box.run(r);
    const std::string trace = std::string(c.setting) + " / " + c.httpHost.value_or("(absent)");
    EXPECT_EQ(out.exitStatus, c.refused ? 1 : 0) << trace;
    EXPECT_EQ(out.body.find("doesn't belong to website") != std::string::npos, c.refused) << trace;
    // The log file exists exactly when the request was refused, because the refusal logs an event.
    EXPECT_EQ(book.box.exists("Family.csv"), c.refused) << trace;
  }
}

// The book is bound under every spelling of its name: the section read is
// always the decoded name's.
TEST(RoutingAccess, WrongHostIsShownEscapedAndLoggedAsSent) {
  Book book("[Family]\nHost=example.org\n");
  Request r;
  // %46 decodes to "F", so the [Family] section and its Host binding apply.
  r.query = "book=%46amily";
  r.host = "<b>evil\"&co</b>";
  Response out = book.box.run(r);
  EXPECT_EQ(out.exitStatus, 1);
  // The host is shown with &, <, > and " turned into entities.
  EXPECT_EQ(out.body, ErrorPage(kCss, "Guestbook \"Family\" doesn't belong to website "
                                      "\"&lt;b&gt;evil&quot;&amp;co&lt;/b&gt;\"<p>Access is "
                                      "limited to a specific site",
                                kBackToBook));
  // The log keeps the host as sent, with its inner double quote doubled for CSV quoting, and the
  // line ends in CRLF.
  EXPECT_EQ(book.box.readFile("Family.csv"),
            "\"2011/06/01\",\"14:03:09\",\"127.0.0.1\",\"Wrong book for HOST value\","
            "\"<b>evil\"\"&co</b>\"\r\n");
}

// message is a template with one %s for the client address. A null message means the client passes
// and nothing is logged.
struct GuardCase {
  const char* query;
  const char* method;
  const char* filters;  // the book's filter settings
  const char* client;
  const char* message;  // nothing: the client passes
  const char* event;
};

constexpr const char* kNotPermitted = "IP address \"%s\" is not permitted to access this page";
constexpr const char* kNotPermittedSetup =
    "IP address \"%s\" is not permitted to access the setup page";

TEST(RoutingAccess, AddressChecksOfEveryAction) {
  const char* kInsideSetup = "SetupFilter=10.0.0.*\n";
  const char* kOutsideSetup = "SetupFilter=192.168.7.7\n";
  // The cases show which filters each action needs. blockfilter is refused under either filter
  // alone, while keywords passes once both SetupFilter and AdminFilter admit 10.0.0.9. setup gives
  // its own message only to a client the administration filter admits, lock needs AdminFilter
  // alone, and admin ignores SetupFilter. The lowercase "post" is answered like POST.
  const GuardCase cases[] = {
      {"blockfilter", "GET", kOutsideSetup, "127.0.0.1", kNotPermitted, "BlockFilter-Edit-Denied"},
      {"blockfilter", "POST", kInsideSetup, "10.0.0.9", kNotPermitted, "BlockFilter-Edit-Denied"},
      {"blockfilter", "GET", "", "10.0.0.9", kNotPermitted, "BlockFilter-Edit-Denied"},
      {"blockfilter", "GET", "", "127.0.0.1", nullptr, nullptr},
      {"keywords", "GET", kOutsideSetup, "127.0.0.1", kNotPermitted, "Setup-Blocked"},
      {"keywords", "POST", "", "10.0.0.9", kNotPermitted, "Setup-Blocked"},
      {"keywords", "GET", "SetupFilter=127.0.0.1 10.0.0.*\nAdminFilter=10.0.0.9\n", "10.0.0.9",
       nullptr, nullptr},
      {"setup", "GET", kOutsideSetup, "127.0.0.1", kNotPermittedSetup, "Setup-Denied"},
      {"setup", "POST", kOutsideSetup, "127.0.0.1", kNotPermittedSetup, "Setup-Denied"},
      {"setup", "GET", kInsideSetup, "10.0.0.9", kNotPermitted, "Setup-Denied"},
      {"setup", "post", kInsideSetup, "10.0.0.9", kNotPermitted, "Setup-Denied"},
      {"setup", "GET", "", "127.0.0.1", nullptr, nullptr},
      {"lock", "GET", "", "10.0.0.9", kNotPermitted, "Lock-Denied"},
      {"unlock&admin", "GET", "", "10.0.0.9", kNotPermitted, "Lock-Denied"},
      {"lock", "GET", "AdminFilter=10.0.0.*\n", "10.0.0.9", nullptr, nullptr},
      {"admin", "GET", "", "10.0.0.9", kNotPermitted, "Admin-Denied"},
      {"admin&delete&confirm=yes", "POST", "", "10.0.0.9", kNotPermitted, "Admin-Denied"},
      {"admin", "GET", kOutsideSetup, "127.0.0.1", nullptr, nullptr},
  };
  for (const GuardCase& c : cases) {
    const std::string trace = std::string(c.method) + " " + c.query + " from " + c.client;
    Book book(std::string("[Family]\n") + c.filters);
    Response out = book.request(c.query, c.client, c.method);
    if (c.message == nullptr) {
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_EQ(out.body.find("Error Message"), std::string::npos) << trace;
      // A page that passes starts with the normal document preamble, not an error page.
      EXPECT_EQ(out.body.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n", 0), 0u) << trace;
      EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
      continue;
    }
    std::string message = c.message;
    // Only the first %s is replaced. Each template has exactly one.
    message.replace(message.find("%s"), 2, c.client);
    EXPECT_EQ(out.exitStatus, 1) << trace;
    EXPECT_EQ(out.body, ErrorPage(kCss, message, kBackToBook)) << trace;
    // Exactly one line is expected, the event for this denial.
    EXPECT_EQ(book.box.readFile("Family.csv"), LogLine(c.client, c.event, kAgent)) << trace;
  }
}

// The loopback address is the administrator's in every form with the
// default AdminFilter; other IPv6 clients are covered by exact addresses and
// prefixes, and mapped ones as their IPv4 addresses.
TEST(RoutingAccess, Ipv6ClientsAndTheAdministrationFilter) {
  // With no settings the default AdminFilter applies. Setting a /32 prefix replaces it, so "::1"
  // is then refused. The prefix match ignores hex case, and a zoned link-local address is not
  // loopback.
  const struct {
    const char* settings;
    const char* client;
    bool admitted;
  } cases[] = {
      {"", "::1", true},
      {"", "::ffff:127.0.0.1", true},
      {"", "0:0:0:0:0:0:0:1", true},
      {"", "::2", false},
      {"", "2001:db8::1", false},
      {"", "fe80::1%lo", false},
      {"[Config]\nAdminFilter=2001:db8::/32\n", "2001:DB8::7", true},
      {"[Config]\nAdminFilter=2001:db8::/32\n", "2001:db9::7", false},
      {"[Config]\nAdminFilter=2001:db8::/32\n", "::1", false},
      {"[Config]\nAdminFilter=10.1.2.3\n", "::ffff:10.1.2.3", true},
  };
  for (const auto& c : cases) {
    const std::string trace = std::string(c.client) + " / " + c.settings;
    Book book(c.settings);
    // The settings here have no [Family] section, so the filter comes from [Config] or the
    // default.
    Response out = book.request("admin", c.client);
    if (c.admitted) {
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_NE(out.body.find(kAdministrationHeading), std::string::npos) << trace;
      EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
      continue;
    }
    std::string message = kNotPermitted;
    message.replace(message.find("%s"), 2, c.client);
    EXPECT_EQ(out.exitStatus, 1) << trace;
    EXPECT_EQ(out.body, ErrorPage(kCss, message, kBackToBook)) << trace;
    EXPECT_EQ(book.box.readFile("Family.csv"), LogLine(c.client, "Admin-Denied", kAgent)) << trace;
  }
}

TEST(RoutingAccess, BlockListCoversIpv6Clients) {
  const struct {
    const char* client;
    bool banned;
  } cases[] = {
      {"2001:db8::9", true}, {"2001:0DB8:0:0:0:0:0:9", true}, {"2001:db9::9", false},
      {"::ffff:10.1.2.3", true}, {"::ffff:10.1.2.4", false}, {"::1", false},
  };
  for (const auto& c : cases) {
    Book book("");
    // The block list has CRLF lines, a comment after ";", a prefix and a plain IPv4 address.
    book.box.writeFile("Vellumo-ipblock.txt", "2001:db8::/32 ; a network\r\n10.1.2.3\r\n");
    Response out = book.request("", c.client);
    EXPECT_EQ(out.exitStatus, 0) << c.client;
    const std::string banned = ErrorPage(
        kCss, std::string("Your IP address (") + c.client + ") is blocked from access to this page<p>",
        kBackToBook);
    EXPECT_EQ(out.body == banned, c.banned) << c.client;
    // A client that is not banned leaves the log empty.
    EXPECT_EQ(book.box.readFile("Family.csv"), c.banned ? LogLine(c.client, "IP-Banned", kAgent) : "")
        << c.client;
  }
}

TEST(RoutingAccess, PostIsAnEntryOnlyWithoutConfirm) {
  Book book("");
  // A POST with no confirm goes to posting, which fails with no body. The method is matched in any
  // case.
  EXPECT_EQ(book.request("", "10.0.0.9", "POST").body, ErrorPage(kCss, kPosting, kBackToBook));
  EXPECT_EQ(book.request("", "10.0.0.9", "Post").body, ErrorPage(kCss, kPosting, kBackToBook));
  // A confirm key in any case, with or without a value, routes the POST away from posting.
  for (const char* query : {"confirm", "confirm=yes", "CONFIRM=no"}) {
    Response out = book.request(query, "10.0.0.9", "POST");
    EXPECT_EQ(out.exitStatus, 0) << query;
    EXPECT_EQ(out.body.find(kPosting), std::string::npos) << query;
  }
  Request noMethod;
  noMethod.query = "book=Family";
  // With no method at all, HTTP_HOST is set so the run is still treated as a web request rather
  // than something else.
  noMethod.method.reset();
  noMethod.host = "localhost";  // still a web request
  EXPECT_EQ(book.box.run(noMethod).body.find(kPosting), std::string::npos);
}

}  // namespace
