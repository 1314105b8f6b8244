// The administration answers only under the site's own name. A page of
// another site whose name was made to lead to this server (DNS rebinding)
// is the browser's own "same-origin" page for that name: it could read
// every administration page the administrator's address may see and send
// every form on it. The host must be SiteAddress's, else the server's own
// name, else a loopback name; a refusal says to set SiteAddress and goes on
// record.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::IniValue;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;

constexpr const char* kEvent = "Admin-Host-Denied";
constexpr const char* kAdvice =
    "Set SiteAddress in the [Config] section of Vellumo.ini to this site's own address, such as "
    "https://guests.example.org, and open the administration there. Until then it answers only "
    "under the web server's own name (SERVER_NAME) or as localhost, 127.0.0.1 or [::1]";

// Every guarded page, and a book that is not there yet (its creation page).
const char* const kGuardedQueries[] = {
    "book=Family&admin",          "book=Family&admin&setup",  "book=Family&admin&keywords",
    "book=Family&admin&blockfilter", "book=Family&admin&holdwords", "book=Family&admin&queue",
    "book=Family&admin&delete&pos=2", "book=Family&admin&preview", "book=Other",
};

struct HostCase {
  const char* why;
  const char* siteAddress;
  const char* host;
  const char* serverName;
  bool refused;
};

const HostCase kHostCases[] = {
    {"a rebound name, nginx's catch-all server", "", "rebind.test:8080", "_", true},
    {"a rebound name, no server name", "", "rebind.test", "", true},
    {"a rebound name, the server knows its own", "", "rebind.test", "guests.example", true},
    {"a rebound name, the site's address set", "https://guests.example", "rebind.test",
     "rebind.test", true},
    {"another address, nothing configured", "", "192.0.2.7", "_", true},
    {"the loopback under the site's address", "https://guests.example", "127.0.0.1", "_", true},
    {"localhost, nothing configured", "", "localhost:8080", "_", false},
    {"127.0.0.1, nothing configured", "", "127.0.0.1:8080", "", false},
    {"[::1], nothing configured", "", "[::1]:8080", "_", false},
    {"the server's own name", "", "Guests.Example", "guests.example", false},
    {"the site's address", "https://guests.example/", "guests.example", "_", false},
};

Request GuardedGet(const char* query, const HostCase& c) {
  Request r;
  r.query = query;
  r.host = c.host;
  r.env["SERVER_NAME"] = c.serverName;
  return r;
}

TEST(AdminHost, EveryAdministrationPageAnswersUnderTheSitesOwnNameOnly) {
  for (const HostCase& c : kHostCases) {
    for (const char* query : kGuardedQueries) {
      const std::string trace = std::string(c.why) + " / " + query;
      AdminBook book(3, std::string("[Config]\nSiteAddress=") + c.siteAddress + "\n");
      const std::string ini = book.ini();
      const Response out = book.box.run(GuardedGet(query, c));
      if (!c.refused) {
        EXPECT_EQ(out.exitStatus, 0) << trace;
        EXPECT_EQ(out.body.find("does not answer under the name"), std::string::npos) << trace;
        continue;
      }
      EXPECT_EQ(out.exitStatus, 1) << trace;
      EXPECT_EQ(out.headers.front(), "Status: 403 Forbidden") << trace;
      const std::string advice =
          *c.siteAddress ? std::string("Open it at this site's own address, ") + c.siteAddress +
                               " (the SiteAddress setting, which begins with http:// or https://)"
                         : std::string(kAdvice);
      const std::string message = std::string("The administration of this guestbook does not answer "
                                              "under the name \"") +
                                  c.host + "\"<p>" + advice;
      EXPECT_NE(out.body.find(message), std::string::npos) << trace << out.body;
      // Nothing of the book: no entry, no form token.
      EXPECT_EQ(out.body.find("Visitor"), std::string::npos) << trace;
      EXPECT_EQ(vtest::TokenOn(out.body), "") << trace;
      const std::string log =
          book.box.readFile(std::string(query) == "book=Other" ? "Vellumo.csv" : "Family.csv");
      EXPECT_EQ(log, LogLine("127.0.0.1", kEvent, c.host)) << trace;
      EXPECT_EQ(book.ini(), ini) << trace;
      EXPECT_FALSE(book.box.exists("Other.dat")) << trace;
    }
  }
}

// A form sent from a rebound page carries this site's token (the page could
// read it) and says it is "same-origin": the host alone refuses it.
TEST(AdminHost, AChangeFromARenamedPageChangesNothing) {
  AdminBook book(3);
  const std::string token = vtest::TokenOfForm(book.get("admin").body, "&lock");
  ASSERT_FALSE(token.empty());
  Request r;
  r.method = "POST";
  r.query = "book=Family&admin&lock";
  r.host = "rebind.test:8080";
  r.env = {{"SERVER_NAME", "_"},
           {"HTTP_SEC_FETCH_SITE", "same-origin"},
           {"HTTP_SEC_FETCH_DEST", "document"},
           {"HTTP_ORIGIN", "http://rebind.test:8080"}};
  r.contentType = vtest::MultipartType();
  r.body = vtest::MultipartBody({{"token", token}});
  const Response out = book.box.run(r);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.headers.front(), "Status: 403 Forbidden");
  EXPECT_NE(IniValue(book.ini(), "Family", "Locked"), "True");
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("127.0.0.1", kEvent, "rebind.test:8080"));
}

// A client whose address may not administer is refused for its address
// first, and visitors' pages never look at the host.
TEST(AdminHost, VisitorsAndRefusedAddressesAreNotJudgedByTheHost) {
  AdminBook book(3);
  Request visitor;
  visitor.query = "book=Family";
  visitor.host = "rebind.test";
  visitor.remoteAddr = "10.0.0.9";
  EXPECT_EQ(book.box.run(visitor).exitStatus, 0);
  Request stranger = visitor;
  stranger.query = "book=Family&admin";
  const Response refused = book.box.run(stranger);
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(book.box.readFile("Family.csv"), LogLine("10.0.0.9", "Admin-Denied", "TestAgent/1.0"));
}

// The administration page says when the site's address is not set, and
// what it is for.
TEST(AdminHost, TheAdministrationPageAsksForTheSiteAddress) {
  const std::string warning =
      "<p class=warning>SiteAddress is not set. Set it in the [Config] section of Vellumo.ini to "
      "this site's own address, such as https://guests.example.org: mail alerts carry links "
      "only with it, and the administration then answers at that address alone. Until then it "
      "answers only under the web server's own name, or as localhost, 127.0.0.1 or [::1].</p>";
  EXPECT_NE(AdminBook(3).get("admin").body.find(warning), std::string::npos);
  const AdminBook withAddress(3, "[Config]\nSiteAddress=http://localhost\n");
  EXPECT_EQ(withAddress.get("admin").body.find("SiteAddress"), std::string::npos);
}

}  // namespace
