#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

#include "request.h"
#include "text/output.h"

namespace vellumo {
namespace {

// Sets the CGI variables of one web request for the length of a test and puts
// the process environment back afterwards.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set("REQUEST_URI", std::nullopt);
    Set("HTTP_HOST", std::nullopt);
    Set("REQUEST_METHOD", "GET");
    Set("REMOTE_ADDR", "10.0.0.7");
    Set("QUERY_STRING", std::nullopt);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    if (saved_.count(name) == 0) {
      const char* old = getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) setenv(name.c_str(), value->c_str(), 1);
    else unsetenv(name.c_str());
  }
  // Runs start-up and keeps what it printed.
  std::optional<int> Run(RequestContext& ctx, std::string_view executablePath) {
    OutputCapture capture;
    std::optional<int> end = StartUp(ctx, executablePath);
    output_ = capture.text();
    return end;
  }
  std::string output_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST_F(StartUpTest, DerivesEveryPathFromTheExecutablesDirectory) {
  RequestContext ctx;
  EXPECT_EQ(Run(ctx, "/srv/cgi-bin/Vellumo"), std::nullopt);
  EXPECT_EQ(output_, "");
  EXPECT_EQ(ctx.programDirectory, "/srv/cgi-bin/");
  EXPECT_EQ(ctx.settingsPath, "/srv/cgi-bin/Vellumo.ini");
  EXPECT_EQ(ctx.blockListPath, "/srv/cgi-bin/Vellumo-ipblock.txt");
  EXPECT_EQ(ctx.keywordPath, "/srv/cgi-bin/Vellumo-keywords.txt");
  EXPECT_EQ(ctx.tempDirectory, "/srv/cgi-bin/");
  EXPECT_EQ(ctx.bookName, "Vellumo");
  EXPECT_EQ(ctx.bookSection, "Vellumo");
  EXPECT_EQ(ctx.dataPath, "/srv/cgi-bin/Vellumo.dat");
  EXPECT_EQ(ctx.logPath, "/srv/cgi-bin/Vellumo.csv");
  EXPECT_EQ(ctx.cssHref, "/css/Vellumo.css");
  EXPECT_EQ(ctx.clientAddress, "10.0.0.7");
}

struct BookCase {
  const char* executablePath;
  const char* query;
  const char* programDirectory;
  const char* bookName;
  const char* bookSection;
  const char* dataPath;
  const char* cssHref;
};

// The decoded name is the book's one name: its section too, so that no other
// spelling reaches the book's files under another section's settings.
TEST_F(StartUpTest, BookNameIsDecodedAndNamesTheSection) {
  const std::string longPath = "/" + std::string(251, 'd') + "/Vellumo";  // 260 characters
  const BookCase cases[] = {
      {"/cgi/Vellumo", "book=Family&pos=3", "/cgi/", "Family", "Family", "/cgi/Family.dat",
       "/css/Family.css"},
      {"/cgi/Vellumo", "BOOK=%46%61mily", "/cgi/", "Family", "Family", "/cgi/Family.dat",
       "/css/Family.css"},
      {"/cgi/Vellumo", "book=Famil%79", "/cgi/", "Family", "Family", "/cgi/Family.dat",
       "/css/Family.css"},
      {"/cgi/Vellumo", "book=Family%", "/cgi/", "Family", "Family", "/cgi/Family.dat",
       "/css/Family.css"},
      {"/cgi/Vellumo", "book=Family%%", "/cgi/", "Family", "Family", "/cgi/Family.dat",
       "/css/Family.css"},
      {"Vellumo", "book=x1", "", "x1", "x1", "x1.dat", "/css/x1.css"},
      {"/Vellumo", "", "/", "Vellumo", "Vellumo", "/Vellumo.dat", "/css/Vellumo.css"},
      // A path of 260 characters is accepted, but has no directory part.
      {longPath.c_str(), "", "", "Vellumo", "Vellumo", "Vellumo.dat", "/css/Vellumo.css"},
  };
  for (const BookCase& c : cases) {
    SCOPED_TRACE(std::string(c.executablePath).substr(0, 20) + " ? " + c.query);
    Set("QUERY_STRING", c.query);
    RequestContext ctx;
    EXPECT_EQ(Run(ctx, c.executablePath), std::nullopt);
    EXPECT_EQ(ctx.programDirectory, c.programDirectory);
    EXPECT_EQ(ctx.bookName, c.bookName);
    EXPECT_EQ(ctx.bookSection, c.bookSection);
    EXPECT_EQ(ctx.dataPath, c.dataPath);
    EXPECT_EQ(ctx.cssHref, c.cssHref);
  }
}

TEST_F(StartUpTest, BookNameRefusalsNameTheirEvent) {
  const std::pair<const char*, const char*> cases[] = {
      {"book", "NEW: No Book Name"},
      {"book=", "NEW: No Book Name"},
      {"book=a%21", "NEW: Invalid Book Name"},
      {"book=a+b", "NEW: Invalid Book Name"},
      {"book=..%2Fetc", "NEW: Invalid Book Name"},
      {"book=%00", "NEW: Invalid Book Name"},
  };
  for (const auto& [query, event] : cases) {
    Set("QUERY_STRING", query);
    RequestContext ctx;
    EXPECT_EQ(Run(ctx, "/cgi/Vellumo"), 1) << query;
    EXPECT_EQ(ctx.eventName, event) << query;
    EXPECT_EQ(ctx.dataPath, "") << query;
  }
}

// No web server can pass a query this large (Linux caps an environment string
// at 128 KiB), but start-up must not care.
TEST_F(StartUpTest, MegabyteQueries) {
  struct Case {
    std::string query;
    int status;  // -1: the run goes on
    std::string bookName;
  };
  const Case cases[] = {
      {"book=" + std::string(1 << 20, 'a'), 1, std::string(251, 'a')},  // too long a path
      {std::string(1 << 20, '%'), -1, "Vellumo"},
      {"book=" + std::string(1 << 20, '%'), 1, "Vellumo"},
      {std::string(1 << 20, '&') + "book=x", -1, "Vellumo"},
  };
  for (const Case& c : cases) {
    Set("QUERY_STRING", c.query);
    RequestContext ctx;
    EXPECT_EQ(Run(ctx, "/" + std::string(200, 'd') + "/Vellumo").value_or(-1), c.status);
    EXPECT_EQ(ctx.bookName, c.bookName);
  }
}

}  // namespace
}  // namespace vellumo
