#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "driver/startup.h"
#include "text/output.h"

namespace vellumo {
namespace {

// The CGI variables of one web request, as its value holds them.
class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Set("REQUEST_METHOD", "GET");
    Set("REMOTE_ADDR", "10.0.0.7");
  }
  void Set(const std::string& name, const std::optional<std::string>& value) {
    variables_[name] = value;
  }
  // Runs start-up on a request of the variables and keeps what it printed;
  // ctx() is the request's context afterwards.
  std::optional<int> Run(std::string_view executablePath) {
    EnvironmentList environment;
    for (const auto& [name, value] : variables_) {
      if (value) environment.emplace_back(name, *value);
    }
    request_ = MakeCgiRequest(std::move(environment), nullptr);
    out_ = std::make_unique<Output>();
    ctx_ = std::make_unique<RequestContext>(request_, *out_);
    std::optional<int> end = StartUp(*ctx_, executablePath);
    if (!end) end = SettleBook(*ctx_);
    output_ = out_->text();
    return end;
  }
  const RequestContext& ctx() const { return *ctx_; }
  std::string output_;

 private:
  std::map<std::string, std::optional<std::string>> variables_;
  CgiRequest request_;
  std::unique_ptr<Output> out_;
  std::unique_ptr<RequestContext> ctx_;
};

TEST_F(StartUpTest, DerivesEveryPathFromTheExecutablesDirectory) {
  EXPECT_EQ(Run("/srv/cgi-bin/Vellumo"), std::nullopt);
  const RequestContext& ctx = this->ctx();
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
    EXPECT_EQ(Run(c.executablePath), std::nullopt);
    const RequestContext& ctx = this->ctx();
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
  // The refusal goes to the default book's log beside the program.
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "book-names";
  std::filesystem::create_directories(folder);
  const std::filesystem::path log = folder / "Vellumo.csv";
  for (const auto& [query, event] : cases) {
    std::filesystem::remove(log);
    Set("QUERY_STRING", query);
    EXPECT_EQ(Run((folder / "Vellumo").string()), 1) << query;
    EXPECT_EQ(ctx().dataPath, "") << query;
    std::ifstream file(log, std::ios::binary);
    const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(logged.find(",\"" + std::string(event) + "\","), std::string::npos) << query << logged;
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
    EXPECT_EQ(Run("/" + std::string(200, 'd') + "/Vellumo").value_or(-1), c.status);
    const RequestContext& ctx = this->ctx();
    EXPECT_EQ(ctx.bookName, c.bookName);
  }
}

}  // namespace
}  // namespace vellumo
