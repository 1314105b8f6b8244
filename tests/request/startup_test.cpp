// Start-up seen from outside: what a console, a client without an address,
// `help` and the book-name checks get, each with its exit status.
#include <gtest/gtest.h>

#include <string>

#include "book_fixture.h"
#include "product_version.h"
#include "request_harness.h"

namespace {

using vtest::ErrorPage;
using vtest::Request;
using vtest::Response;
using vtest::Sandbox;

constexpr const char* kContentType = vtest::kPageContentType;

// A request that passed start-up is answered with the book's style sheet,
// whatever routing then makes of it; start-up's own refusals come before the
// book, and with it its style sheet, is known.
bool WentOnPastStartUp(const Response& out, const std::string& cssHref) {
  return out.exitStatus == 0 &&
         out.body.find("HREF=\"" + cssHref + "\" REL=\"stylesheet\"") != std::string::npos;
}

Request ConsoleStart() {
  Request r;
  r.method.reset();
  r.host.reset();
  r.remoteAddr.reset();
  return r;
}

TEST(StartUp, ConsoleStartPrintsThePlainBannerAndDoesNotWait) {
  Sandbox box;
  Request r = ConsoleStart();
  r.query = "help";  // help is a web request's business
  r.timeoutSeconds = 10;
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.output,
            "Vellumo " + vtest::kVersion + " - by the Vellumo developers 2026" +
                std::string(34, ' ') + "\n"
            "\n"
            "A small CGI guestbook for Linux web servers" + std::string(37, ' ') + "\n"
            "\n"
            "Runs under Apache httpd, lighttpd and nginx (with fcgiwrap)" + std::string(21, ' ') + "\n"
            "\nVisit https://vellumo.org/ for more information\n\n"
            "Press a key...\n");
  EXPECT_EQ(out.errorOutput, "");
  EXPECT_TRUE(box.files().empty());
}

TEST(StartUp, AnyOneWebServerVariableMakesAWebRequest) {
  Sandbox box;
  for (const char* name : {"REQUEST_URI", "REQUEST_METHOD", "HTTP_HOST"}) {
    Request r = ConsoleStart();
    r.env[name] = "";  // present, even though empty
    Response out = box.run(r);
    EXPECT_EQ(out.exitStatus, 1) << name;
    EXPECT_TRUE(out.hasHeader(kContentType)) << name;
    EXPECT_EQ(out.body, ErrorPage("", "Failed to get your IP address!<br>\t\t\t\t\t"
                                      "Your access rights cannot be checked<br>"))
        << name;
  }
}

TEST(StartUp, ClientWithoutAddressIsRefusedBeforeHelp) {
  Sandbox box;
  Request r;
  r.query = "help";
  r.remoteAddr = "";
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.headers, vtest::WithSecurityLines({"Status: 400 Bad Request", kContentType}));
  EXPECT_NE(out.body.find("Failed to get your IP address!"), std::string::npos);
  EXPECT_TRUE(box.files().empty());
}

TEST(StartUp, HelpIsAnsweredBeforeTheBookIsExamined) {
  Sandbox box;
  for (const char* query : {"help", "book=a%21b&HELP", "book=&help=1"}) {
    Response out = box.get(query);
    EXPECT_EQ(out.exitStatus, 0) << query;
    EXPECT_EQ(out.headers, vtest::WithSecurityLines({kContentType})) << query;
    EXPECT_NE(out.body.find("<title>Vellumo - Help</title>"), std::string::npos) << query;
    EXPECT_NE(out.body.find("<a href=\"https://vellumo.org/\" target=\"_blank\">"),
              std::string::npos);
  }
}

struct BookCase {
  const char* query;
  std::string cssHref;
  const char* refusal;  // nothing: the request goes on past start-up
};

TEST(StartUp, BookNames) {
  const BookCase cases[] = {
      {"", "/css/Vellumo.css", nullptr},
      {"book=Family", "/css/Family.css", nullptr},
      {"pos=3&Book=%46amily", "/css/Family.css", nullptr},
      {"book", "", "You must specify a book to access as &book=name"},
      {"book=&pos=1", "", "You must specify a book to access as &book=name"},
      {"book=a%21", "", "Valid book names can only contain A..Z and 0..9"},
      {"book=a+b", "", "Valid book names can only contain A..Z and 0..9"},
      {"book=<script>", "", "Valid book names can only contain A..Z and 0..9"},
      // A lone '%' decodes to no name at all, which names no file.
      {"book=%", "", "Valid book names can only contain A..Z and 0..9"},
      // The program-wide section is no book's.
      {"book=config", "", "Valid book names can only contain A..Z and 0..9"},
  };
  Sandbox box;
  for (const BookCase& c : cases) {
    Response out = box.get(c.query);
    if (c.refusal == nullptr) {
      // A book that is not there yet: the page that offers to create it.
      EXPECT_EQ(out.headers, vtest::WithSecurityLines({kContentType}, true)) << c.query;
      EXPECT_TRUE(WentOnPastStartUp(out, c.cssHref)) << c.query;
    } else {
      EXPECT_EQ(out.exitStatus, 1) << c.query;
      EXPECT_EQ(out.headers, vtest::WithSecurityLines({"Status: 400 Bad Request", kContentType}))
          << c.query;
      EXPECT_EQ(out.body, ErrorPage(c.cssHref, c.refusal)) << c.query;
    }
  }
  // The refusals of book names go to the default book's log.
  const std::string noName =
      "\"2011/06/01\",\"14:03:09\",\"127.0.0.1\",\"NEW: No Book Name\",\"-\"\r\n";
  const std::string invalid =
      "\"2011/06/01\",\"14:03:09\",\"127.0.0.1\",\"NEW: Invalid Book Name\",\"-\"\r\n";
  EXPECT_EQ(box.readFile("Vellumo.csv"),
            noName + noName + invalid + invalid + invalid + invalid + invalid);
}

TEST(StartUp, AbsentQueryStringUsesTheDefaultBook) {
  Sandbox box;
  Request r;
  r.query.reset();
  EXPECT_TRUE(WentOnPastStartUp(box.run(r), "/css/Vellumo.css"));
}

TEST(StartUp, ExecutablePathLimit) {
  Sandbox box;
  Request r;
  r.query = "help";
  r.argv0 = "/" + std::string(252, 'd') + "/Vellumo";  // 261 characters
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.output, "Error: Passed path or argument is too long\n");

  r.argv0 = "/" + std::string(251, 'd') + "/Vellumo";  // 260 characters: accepted
  out = box.run(r);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_TRUE(out.hasHeader(kContentType));
}

TEST(StartUp, DerivedPathPastTheLimitIsRefused) {
  const std::string longPathError =
      "Error: A file path of this guestbook would be longer than 260 characters";
  Sandbox box;
  Request r;
  // A directory of 239 characters leaves room for the program's own files and
  // for "Vellumo.dat", but not for a book name of 17 letters.
  r.argv0 = "/" + std::string(238, 'd') + "/Vellumo";
  r.query = "book=" + std::string(16, 'b');
  EXPECT_TRUE(WentOnPastStartUp(box.run(r), "/css/" + std::string(16, 'b') + ".css"));

  r.query = "book=" + std::string(17, 'b');
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.body, ErrorPage("", longPathError));

  // One character more and "Vellumo-keywords.txt" no longer fits either.
  r.argv0 = "/" + std::string(239, 'd') + "/Vellumo";
  r.query = "";
  out = box.run(r);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.body, ErrorPage("", longPathError));
  EXPECT_TRUE(box.files().empty());
}

}  // namespace
