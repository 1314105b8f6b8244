// Completing start-up: the first request's files, and the help index, which
// is answered before the book's offline state, the block list and the site
// binding are looked at.
#include <gtest/gtest.h>

#include <string>

#include "book_fixture.h"
#include "request_harness.h"

namespace {

using vtest::ErrorPage;
using vtest::Ini;
using vtest::LogLine;
using vtest::Sandbox;

constexpr const char* kDefaultKeywords =
    "cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\nvicodin\r\n";

TEST(RoutingStartUp, FirstRequestCreatesTheSettingsAndTheKeywordFile) {
  Sandbox box;
  box.writeFile("Family.dat", "");
  vtest::Response out = box.get("book=Family");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(box.readFile("Vellumo.ini").rfind(Ini("[Config]\nAdminFilter=127.0.0.1\n"), 0), 0u);
  EXPECT_EQ(box.readFile("Vellumo-keywords.txt"), kDefaultKeywords);
}

TEST(RoutingStartUp, KeywordFileFollowsTheBooksSpamFilterAndPath) {
  Sandbox box;
  box.writeFile("Family.dat", "");
  box.writeFile("Vellumo.ini", Ini("[Config]\n[Family]\nSpamFilter=False\n"
                                   "[Other]\nKeywordFile=" + box.path("lists/other.txt") + "\n"));
  box.get("book=Family");
  EXPECT_FALSE(box.exists("Vellumo-keywords.txt"));

  // An existing list is never overwritten.
  box.writeFile("lists/other.txt", "mine\n");
  box.get("book=Other");
  EXPECT_EQ(box.readFile("lists/other.txt"), "mine\n");
  box.remove("lists/other.txt");
  box.get("book=Other");
  EXPECT_EQ(box.readFile("lists/other.txt"), kDefaultKeywords);
}

// Every obstacle that later steps would raise: offline, the client on the
// block list, and a book bound to another site.
std::string ObstructedSettings(const std::string& helpIndex, const std::string& config = "") {
  return Ini("[Config]\n" + config + "[Family]\nLocked=True\nHost=example.org\nHelpIndex=" +
             helpIndex + "\n");
}

TEST(RoutingStartUp, HelpIndexIsServedBeforeAnyAccessDecision) {
  Sandbox box;
  const std::string help = "<html>Help\r\n\x01 text</html>\n";
  box.writeFile("docs/help.html", help);
  box.writeFile("Vellumo-ipblock.txt", "127.0.0.1\n");
  box.writeFile("Vellumo.ini", ObstructedSettings(box.path("docs/help.html")));
  vtest::Response out = box.get("book=Family&helpindex");
  EXPECT_EQ(out.exitStatus, 0);
  // The administrator's own file: only kept out of other sites' frames.
  const std::string lines =
      "Content-type: text/html\n"
      "Content-Security-Policy: frame-ancestors 'none'\n"
      "X-Frame-Options: DENY\n"
      "X-Content-Type-Options: nosniff\n"
      "Referrer-Policy: same-origin\n\n";
  EXPECT_EQ(out.output, lines + help);

  // Its header ignores SendHeader, and follows RawCGI.
  box.writeFile("Vellumo.ini", ObstructedSettings(box.path("docs/help.html"),
                                                  "SendHeader=False\nRawCGI=True\n"));
  out = box.get("book=Family&HelpIndex=1");
  EXPECT_EQ(out.output, "HTTP/1.0 200 OK\n" + lines + help);
  EXPECT_FALSE(box.exists("Family.csv"));
}

TEST(RoutingStartUp, MissingHelpIndexNamesItsFileAndIsLogged) {
  struct Case {
    std::string helpIndex;
    std::string shownName;
  };
  const Case cases[] = {
      {"none", ""},
      {"NONE", ""},
      {"/srv/www/docs/missing.html", "missing.html"},
      {"C:\\help\\guide.htm", "guide.htm"},
      {"bare.html", "bare.html"},
      {"docs", "docs"},  // a folder is no help page
  };
  for (const Case& c : cases) {
    Sandbox box;
    box.writeFile("docs/placeholder", "");
    box.writeFile("Vellumo.ini", ObstructedSettings(c.helpIndex));
    vtest::Response out = box.get("book=Family&helpindex");
    EXPECT_EQ(out.exitStatus, 0) << c.helpIndex;
    EXPECT_EQ(out.body, ErrorPage("/css/Family.css", "Error: Can't find online help index page \"" +
                                                         c.shownName + "\""))
        << c.helpIndex;
    // Family has no data file: its events go to the default book's log.
    EXPECT_EQ(box.readFile("Vellumo.csv"), LogLine("127.0.0.1", "HELP: No Help Index Found", "-"))
        << c.helpIndex;
  }
}

}  // namespace
