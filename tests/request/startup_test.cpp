// Start-up seen from outside: what a console, a client without an address,
// `help` and the book-name checks get, each with its exit status.
#include <gtest/gtest.h>

#include <string>

#include "request_harness.h"

namespace {

using vtest::Request;
using vtest::Response;
using vtest::Sandbox;

constexpr const char* kContentType = "Content-type: text/html";

std::string ErrorPage(const std::string& cssHref, const std::string& message) {
  return "<html><head><title>Vellumo - Error Message</title>\n"
         "<link TYPE=\"text/css\" HREF=\"" + cssHref +
         "\" REL=\"stylesheet\" TITLE=\"standard\">\n"
         "</head><body>\n"
         "<font face=\"arial\"><br><br><center><h3><b>" + message +
         "</b></h3></center><center><b><a href=\"javascript:history.back()\">Go Back</a>"
         "&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"/\">Home</a></b></center></font>";
}

const std::string kNotServedYet = "Error: This request cannot be served yet";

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
            "Vellumo v1.27 - by the Vellumo developers 2026" + std::string(34, ' ') + "\n"
            "\n"
            "A tiny CGI guestbook for Win32 webservers" + std::string(39, ' ') + "\n"
            "\n"
            "Supports Apache, AnalogX, Xitami, Abyss and Hibachi and others" +
                std::string(18, ' ') + "\n"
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
  EXPECT_EQ(out.headers, std::vector<std::string>{kContentType});
  EXPECT_NE(out.body.find("Failed to get your IP address!"), std::string::npos);
  EXPECT_TRUE(box.files().empty());
}

TEST(StartUp, HelpIsAnsweredBeforeTheBookIsExamined) {
  Sandbox box;
  for (const char* query : {"help", "book=a%21b&HELP", "book=&help=1"}) {
    Response out = box.get(query);
    EXPECT_EQ(out.exitStatus, 0) << query;
    EXPECT_EQ(out.output.rfind("Content-type: text/html\n\n<html><head></head><body>", 0), 0u)
        << query;
    EXPECT_NE(out.body.find("<a href=\"https://vellumo.org/\" target=\"_blank\">"),
              std::string::npos);
  }
}

struct BookCase {
  const char* query;
  int exitStatus;
  std::string cssHref;
  std::string message;
};

TEST(StartUp, BookNames) {
  const BookCase cases[] = {
      {"", 0, "/css/Vellumo.css", kNotServedYet},
      {"book=Family", 0, "/css/Family.css", kNotServedYet},
      {"pos=3&Book=%46amily", 0, "/css/Family.css", kNotServedYet},
      {"book=%", 0, "/css/.css", kNotServedYet},
      {"book", 1, "", "You must specify a book to access as &book=name"},
      {"book=&pos=1", 1, "", "You must specify a book to access as &book=name"},
      {"book=a%21", 1, "", "Valid book names can only contain A..Z and 0..9"},
      {"book=a+b", 1, "", "Valid book names can only contain A..Z and 0..9"},
      {"book=<script>", 1, "", "Valid book names can only contain A..Z and 0..9"},
  };
  Sandbox box;
  for (const BookCase& c : cases) {
    Response out = box.get(c.query);
    EXPECT_EQ(out.exitStatus, c.exitStatus) << c.query;
    EXPECT_EQ(out.headers, std::vector<std::string>{kContentType}) << c.query;
    EXPECT_EQ(out.body, ErrorPage(c.cssHref, c.message)) << c.query;
  }
  // Start-up itself writes only the refusals of book names, into the default
  // book's log; the settings file comes from the requests that went on to
  // read their settings.
  EXPECT_EQ(box.files(),
            (std::vector<std::string>{"Vellumo.csv", "Vellumo.ini", "Vellumo.ini.lock"}));
  const std::string noName =
      "\"2011/06/01\",\"14:03:09\",\"127.0.0.1\",\"NEW: No Book Name\",\"-\"\r\n";
  const std::string invalid =
      "\"2011/06/01\",\"14:03:09\",\"127.0.0.1\",\"NEW: Invalid Book Name\",\"-\"\r\n";
  EXPECT_EQ(box.readFile("Vellumo.csv"), noName + noName + invalid + invalid + invalid);
}

TEST(StartUp, AbsentQueryStringUsesTheDefaultBook) {
  Sandbox box;
  Request r;
  r.query.reset();
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage("/css/Vellumo.css", kNotServedYet));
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
  Response out = box.run(r);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage("/css/" + std::string(16, 'b') + ".css", kNotServedYet));

  r.query = "book=" + std::string(17, 'b');
  out = box.run(r);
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
