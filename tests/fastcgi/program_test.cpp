// Vellumo itself as a FastCGI responder: a pool of workers that answer
// request after request from the same processes, so nothing one request
// leaves behind may show in the next, no worker may grow, and a change the
// administrator saves must reach every worker at once.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "responder_harness.h"

namespace vtest {
namespace {

using vellumo::ScratchDir;

constexpr std::string_view kTitleField = "bt";
constexpr const char* kBoundary = "----VellumoFastCgiTest";

// One entry exactly as a data file holds it: the fields at their offsets,
// NUL-padded.
std::string Record(const std::string& name, const std::string& message) {
  std::string record;
  const auto field = [&record](std::string_view value, std::size_t width) {
    std::string bytes(value.substr(0, width));
    bytes.resize(width, '\0');
    record += bytes;
  };
  field("01/06/2011", 10);
  field("14:03:09", 8);
  field("192.168.1.20", 15);
  field(name, 30);
  field("", 30);
  field(message, 4096);
  field("--", 2);
  field("", 44);
  return record;
}

// The book Family of ten entries beside a copy of the program.
struct Installation {
  Installation() {
    std::string data;
    for (int n = 1; n <= 10; ++n) data += Record("Visitor " + std::to_string(n), "Hello");
    box.write("Family.dat", data);
    box.write("Vellumo.ini", "[Family]\r\nTitle=Old Title\r\n");
    std::filesystem::copy_file(VELLUMO_EXECUTABLE, program());
    std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
  }
  std::string program() const { return box.path("Vellumo"); }
  ScratchDir box;
};

Params WebRequest(const std::string& query, const std::string& method = "GET") {
  return {{"GATEWAY_INTERFACE", "CGI/1.1"}, {"REQUEST_METHOD", method},
          {"QUERY_STRING", query},          {"REMOTE_ADDR", "127.0.0.1"},
          {"HTTP_HOST", "localhost"},       {"SERVER_NAME", "localhost"},
          {"SERVER_PORT", "80"},            {"SCRIPT_NAME", "/cgi-bin/Vellumo"},
          {"HTTP_USER_AGENT", "FastCgiTest/1.0"}};
}

std::string TokenOn(const std::string& page) {
  const std::string field = "name=\"token\" value=\"";
  const std::size_t at = page.find(field);
  if (at == std::string::npos) return "";
  const std::size_t start = at + field.size();
  return page.substr(start, page.find('"', start) - start);
}

// The setup form sent back with a new title, as the administrator's browser
// sends it.
Reply SaveTitle(const std::string& socket, const std::string& title) {
  const std::string page = FastCgiRequest(socket, WebRequest("book=Family&admin&setup")).output;
  std::string body;
  for (const auto& [name, value] :
       {std::pair<std::string, std::string>{"token", TokenOn(page)}, {std::string(kTitleField), title}}) {
    body += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
            "\"\r\n\r\n" + value + "\r\n";
  }
  body += std::string("--") + kBoundary + "--\r\n";
  Params params = WebRequest("book=Family&admin&setup", "POST");
  params.push_back({"CONTENT_TYPE", std::string("multipart/form-data; boundary=") + kBoundary});
  params.push_back({"CONTENT_LENGTH", std::to_string(body.size())});
  params.push_back({"HTTP_ORIGIN", "http://localhost"});
  return FastCgiRequest(socket, params, body);
}

// Which titles the answers to count views of the book showed.
std::set<std::string> TitlesSeen(const std::string& socket, int count) {
  std::set<std::string> titles;
  for (int i = 0; i < count; ++i) {
    const std::string page = FastCgiRequest(socket, WebRequest("book=Family")).output;
    const std::size_t at = page.find("<title>Vellumo - ");
    titles.insert(at == std::string::npos ? "(none)" : page.substr(at + 17, 9));
  }
  return titles;
}

TEST(FastCgiProgram, ASavedSettingReachesEveryWorkerAtOnce) {
  Installation installation;
  Responder vellumo(installation.box, {"--workers", "3"}, installation.program());
  ASSERT_TRUE(vellumo.WaitUntilReady(3));
  // Every worker has read the settings by now.
  EXPECT_EQ(TitlesSeen(vellumo.socket(), 60), std::set<std::string>{"Old Title"});
  const Reply saved = SaveTitle(vellumo.socket(), "New Title");
  ASSERT_TRUE(saved.complete);
  EXPECT_NE(saved.output.find("Status: 303 See Other"), std::string::npos) << saved.output;
  EXPECT_EQ(TitlesSeen(vellumo.socket(), 60), std::set<std::string>{"New Title"});
}

TEST(FastCgiProgram, AWorkersMemoryDoesNotGrowOverAHundredThousandRequests) {
#if defined(VELLUMO_RESPONDER_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; leaks show at the worker's exit";
#endif
  Installation installation;
  Responder vellumo(installation.box, {"--workers", "1", "--max-workers", "1"},
                    installation.program());
  ASSERT_TRUE(vellumo.WaitUntilReady(1));
  // Pages, the feed, the administration page and a refused post: what
  // visitors and the administrator ask for, and a request that ends early.
  const Params requests[] = {WebRequest("book=Family"), WebRequest("book=Family&feed"),
                             WebRequest("book=Family&admin"), WebRequest("book=Family&pos=3"),
                             WebRequest("book=Family", "POST")};
  const auto serve = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (!FastCgiRequest(vellumo.socket(), requests[i % 5]).complete) return false;
    }
    return true;
  };
  ASSERT_TRUE(serve(2000));
  const pid_t worker = ChildrenOf(vellumo.pid()).at(0);
  const long warm = ResidentKiB(worker);
  ASSERT_TRUE(serve(100000));
  const long after = ResidentKiB(worker);
  EXPECT_EQ(ChildrenOf(vellumo.pid()), std::vector<pid_t>{worker});
  std::printf("Vellumo worker resident memory: %ld KiB after warming up, %ld KiB 100,000 requests "
              "later\n",
              warm, after);
  EXPECT_LE(after - warm, 64) << "KiB grown";
}

}  // namespace
}  // namespace vtest
