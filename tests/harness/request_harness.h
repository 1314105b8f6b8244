#pragma once
// The request harness: runs the built Vellumo executable the way a web server
// does (a CGI environment, the body on standard input, the working directory
// set to the program's own) inside a fresh temporary directory, and hands back
// what a client would see plus the files the run left behind.
//
//   vtest::Sandbox box;
//   box.writeFile("Vellumo.ini", "[Config]\r\nRawCGI=True\r\n");
//   vtest::Response r = box.get("book=Family&pos=last");
//   EXPECT_EQ(r.exitStatus, 0);
//   EXPECT_TRUE(r.hasHeader("Content-type: text/html"));
//   EXPECT_THAT(r.body, HasSubstr("Family"));
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtest {

// 2011-06-01 14:03:09 UTC, a Wednesday: the default "now" of every run.
constexpr long long kDefaultNow = 1306936989;

struct Request {
  // Each optional variable is left out of the environment when it holds nothing.
  std::optional<std::string> method = std::string("GET");   // REQUEST_METHOD
  std::optional<std::string> query;                          // QUERY_STRING
  std::optional<std::string> remoteAddr = std::string("127.0.0.1");  // REMOTE_ADDR
  std::optional<std::string> host = std::string("localhost");        // HTTP_HOST
  std::optional<std::string> scriptName = std::string("/cgi-bin/Vellumo");  // SCRIPT_NAME
  std::optional<std::string> userAgent = std::string("TestAgent/1.0");     // HTTP_USER_AGENT
  std::optional<std::string> contentType;                    // CONTENT_TYPE
  std::optional<std::string> contentLength;  // CONTENT_LENGTH; the body's size when a body is set
  std::string body;                          // written to standard input, then it is closed
  using Env = std::map<std::string, std::optional<std::string>>;
  Env env;  // more variables; nothing removes one
  std::optional<std::string> argv0;  // the program's path as passed; the copy's full path by default
  std::vector<std::string> args;     // the arguments after the program's path
  std::optional<std::string> now = std::to_string(kDefaultNow);  // "seconds[.millis]"; nothing: real clock
  std::string timeZone = "UTC";                                  // TZ
  int timeoutSeconds = 60;
};

struct Response {
  int exitStatus = -1;       // -1 when the program was killed or did not end in time
  std::string output;        // everything written to standard output
  std::string errorOutput;   // standard error (the program writes nothing there)
  std::vector<std::string> headers;  // header lines before the empty line, without "\n"
  std::string body;          // the output after the header block (all of it without one)
  double seconds = 0;        // wall time of the run

  bool hasHeader(std::string_view line) const;
};

struct FormField {
  std::string name;
  std::string value;
};

constexpr const char* kBoundary = "----VellumoTestBoundary7MA4YWxk";

// A multipart/form-data body as browsers send it, with kBoundary.
std::string MultipartBody(const std::vector<FormField>& fields,
                          std::string_view boundary = kBoundary);
std::string MultipartType(std::string_view boundary = kBoundary);

// Whether web requests go to the program as a FastCGI responder in this run
// of the tests (VELLUMO_TEST_VIA=fastcgi), for the few answers that differ
// by design.
bool RunsViaFastCgi();

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;  // dir() + "/" + name
  std::string executablePath() const { return path("Vellumo"); }
  // Puts the shipped executable in place of the one the tests run: the same
  // program, linked statically, where a fixed clock does not reach.
  void useShippedProgram() const;

  void writeFile(std::string_view name, std::string_view content) const;
  std::string readFile(std::string_view name) const;  // "" when missing
  bool exists(std::string_view name) const;
  void remove(std::string_view name) const;
  // Relative names of every file below dir(), sorted, the executable left out.
  std::vector<std::string> files() const;

  // Runs the request: as a CGI run, or, with VELLUMO_TEST_VIA=fastcgi, a web
  // request through the program as a FastCGI responder.
  Response run(const Request& request) const;
  Response get(std::string query) const;
  Response post(std::string query, const std::vector<FormField>& fields) const;

 private:
  Response runViaFastCgi(const Request& request) const;
  std::string dir_;
};

}  // namespace vtest
