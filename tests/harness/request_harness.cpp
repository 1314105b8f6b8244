/*
 * Runs the program under test in a forked child inside a sandbox directory, writing a request's
 * body to its standard input and collecting its standard output and error into a Response.
 * Sandbox::run builds the child's environment from the Request, Exchange works the three pipes
 * until both outputs close or the timeout passes, and SplitResponse cuts the output into header
 * lines and body. With VELLUMO_TEST_VIA=fastcgi, a web request instead starts the program as a
 * one-worker FastCGI responder on a Unix socket and sends the request through cgi-fcgi, adding the
 * responder's error output to the client's. Each Sandbox owns a temporary directory holding a copy
 * of the executable, removed on destruction unless VELLUMO_KEEP_SANDBOX is set.
 */
#include "request_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace vtest {
namespace {

std::vector<std::string> BuildEnvironment(const Sandbox& box, const Request& r) {
  std::map<std::string, std::string> env;
  env["PATH"] = "/usr/local/bin:/usr/bin:/bin";
  env["TZ"] = r.timeZone;
  // The fake clock is preloaded ahead of the sanitizer runtime, so the link
  // order check is off; leaks are reported (and fail the run) like any fault.
  env["ASAN_OPTIONS"] = "verify_asan_link_order=0:detect_leaks=1:abort_on_error=0";
  env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1";
  env["SCRIPT_FILENAME"] = box.executablePath();
  auto put = [&env](const char* name, const std::optional<std::string>& value) {
    if (value) env[name] = *value;
  };
  put("REQUEST_METHOD", r.method);
  put("QUERY_STRING", r.query);
  put("REMOTE_ADDR", r.remoteAddr);
  put("HTTP_HOST", r.host);
  put("SCRIPT_NAME", r.scriptName);
  put("HTTP_USER_AGENT", r.userAgent);
  put("CONTENT_TYPE", r.contentType);
  // An explicit contentLength wins even when it disagrees with the body; a body "abc" without one
  // gives CONTENT_LENGTH=3, and an empty body without one leaves the variable out.
  if (r.contentLength) {
    env["CONTENT_LENGTH"] = *r.contentLength;
  } else if (!r.body.empty()) {
    env["CONTENT_LENGTH"] = std::to_string(r.body.size());
  }
  // The fake clock is preloaded only when a fixed instant is asked for; with now empty the program
  // reads the real clock.
  if (r.now) {
    env["LD_PRELOAD"] = VELLUMO_FAKE_CLOCK;
    env["VELLUMO_TEST_NOW"] = *r.now;
  }
  for (const auto& [name, value] : r.env) {
    if (value) env[name] = *value;
    else env.erase(name);
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : env) out.push_back(name + "=" + value);
  return out;
}

// Headers are taken only when the output starts with one of the three prefixes and holds "\n\n";
// "Content-type: text/html\n\n<p>" gives one header and the body "<p>". Output separated by
// "\r\n\r\n" has no "\n\n" and lands whole in body.
void SplitResponse(Response& response) {
  const std::string& out = response.output;
  std::size_t end = out.find("\n\n");
  bool looksLikeHeader = out.rfind("HTTP/", 0) == 0 || out.rfind("Content-", 0) == 0 ||
                         out.rfind("Status:", 0) == 0;
  if (end == std::string::npos || !looksLikeHeader) {
    response.body = out;
    return;
  }
  std::istringstream lines(out.substr(0, end));
  for (std::string line; std::getline(lines, line);) response.headers.push_back(line);
  response.body = out.substr(end + 2);
}

// Runs in the forked child: the pipe ends become descriptors 0, 1 and 2, then the working
// directory moves into the sandbox. _exit(127) on any failure leaves the parent's buffers and exit
// handlers alone, and Sandbox::run reports 127 as the exit status.
[[noreturn]] void ExecChild(const Sandbox& box, const Request& request, int in, int out, int err) {
  dup2(in, 0);
  dup2(out, 1);
  dup2(err, 2);
  if (chdir(box.dir().c_str()) != 0) _exit(127);
  std::vector<std::string> env = BuildEnvironment(box, request);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = box.executablePath();
  std::string argv0 = request.argv0.value_or(exe);
  std::vector<std::string> words = request.args;
  std::vector<char*> argv = {argv0.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  execve(exe.c_str(), argv.data(), envp.data());
  // Say why, or a test sees only status 127 (e.g. E2BIG: Linux passes no
  // single environment string over 128 KiB, so no server can either).
  dprintf(2, "vtest: cannot start %s: %s\n", exe.c_str(), strerror(errno));
  _exit(127);
}

// Feeds the body and collects both outputs without ever blocking on one pipe
// while the program waits on another.
void Exchange(const Request& request, int in, int out, int err, pid_t pid, Response& response) {
  // An empty body closes standard input at once, so the program reads end of file immediately.
  // Descriptors set to -1 stay in the poll array, where poll ignores negative ones.
  std::size_t written = 0;
  if (request.body.empty()) { close(in); in = -1; }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeoutSeconds);
  char buffer[65536];
  while (out >= 0 || err >= 0) {
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    // The wait is recomputed each pass so all waits together end at the deadline; on timeout or a
    // poll error the child is killed, and waitpid then sees a signal, giving exitStatus -1.
    if (left <= 0 || poll(fds, 3, left) < 0) { kill(pid, SIGKILL); break; }
    for (int k = 0; k < 2; ++k) {
      int& fd = k == 0 ? out : err;
      // POLLHUP is read as well, so a closed pipe is drained: read returns 0, the descriptor is
      // closed, and the loop ends once both outputs are closed, whatever the state of standard
      // input.
      if (fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) { close(fd); fd = -1; continue; }
      (k == 0 ? response.output : response.errorOutput).append(buffer, static_cast<std::size_t>(n));
    }
    // A partial write advances written; a failed write (EPIPE once the program stops reading, as
    // SIGPIPE is ignored) closes standard input and the rest of the body is not sent.
    if (in >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(in, request.body.data() + written, request.body.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (n <= 0 || written == request.body.size()) { close(in); in = -1; }
    }
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  if (err >= 0) close(err);
}

}  // namespace

bool Response::hasHeader(std::string_view line) const {
  for (const std::string& h : headers) {
    if (h == line) return true;
  }
  return false;
}

std::string MultipartType(std::string_view boundary) {
  return "multipart/form-data; boundary=" + std::string(boundary);
}

// Names and values go in as given, each part ended by CRLF; fields {a=1} with boundary B give
// "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n1\r\n--B--\r\n".
std::string MultipartBody(const std::vector<FormField>& fields, std::string_view boundary) {
  std::string body;
  for (const FormField& f : fields) {
    body += "--" + std::string(boundary) + "\r\n";
    body += "Content-Disposition: form-data; name=\"" + f.name + "\"\r\n\r\n";
    body += f.value + "\r\n";
  }
  body += "--" + std::string(boundary) + "--\r\n";
  return body;
}

Sandbox::Sandbox() {
  std::string base = (fs::temp_directory_path() / "vellumo-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in base's own buffer, so base then names the new directory.
  if (mkdtemp(base.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  dir_ = base;
  // The copy is named Vellumo and made readable, writable and executable by its owner only.
  fs::copy_file(VELLUMO_EXECUTABLE, executablePath());
  fs::permissions(executablePath(), fs::perms::owner_all);
}

void Sandbox::useShippedProgram() const {
  fs::copy_file(VELLUMO_SHIPPED_EXECUTABLE, executablePath(), fs::copy_options::overwrite_existing);
  fs::permissions(executablePath(), fs::perms::owner_all);
}

Sandbox::~Sandbox() {
  if (std::getenv("VELLUMO_KEEP_SANDBOX") != nullptr) return;
  std::error_code ignored;
  // The directory's own permissions are restored first so a test that took them away cannot stop
  // its removal; errors are ignored so the destructor never throws.
  fs::permissions(dir_, fs::perms::owner_all, ignored);
  fs::remove_all(dir_, ignored);
}

std::string Sandbox::path(std::string_view name) const { return dir_ + "/" + std::string(name); }

void Sandbox::writeFile(std::string_view name, std::string_view content) const {
  fs::path p = path(name);
  // Parent directories are created so a name like "sub/file" can be written into a fresh sandbox.
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string Sandbox::readFile(std::string_view name) const {
  std::ifstream f(path(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Sandbox::exists(std::string_view name) const { return fs::exists(path(name)); }

void Sandbox::remove(std::string_view name) const {
  std::error_code ignored;
  fs::remove(path(name), ignored);
}

std::vector<std::string> Sandbox::files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), dir_).string();
    // Only the top-level copy is left out: a file named Vellumo in a subdirectory has the relative
    // name "sub/Vellumo" and is listed.
    if (name != "Vellumo") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool RunsViaFastCgi() {
  const char* via = std::getenv("VELLUMO_TEST_VIA");
  return via != nullptr && std::string_view(via) == "fastcgi";
}

namespace {

// With VELLUMO_TEST_VIA=fastcgi, every web request (one with a method, and
// started by its own path with no arguments) goes to the program started as
// a FastCGI responder in the sandbox, through Debian's cgi-fcgi, instead of
// to a CGI run: the same request, the same answer expected. The responder
// is started for the one request, so that the request's clock and time zone
// are the whole process's, as they are a CGI run's.
bool ViaFastCgi(const Request& request) {
  // A request with its own argv0 or arguments is a command-line run and always stays a CGI run.
  return RunsViaFastCgi() && request.method && request.args.empty() && !request.argv0;
}

// The variables of the responder's own process: those a CGI run gets that
// are not the request's.
Request ServerSide(const Request& request) {
  // The Request defaults set method, address, host, script name and agent, so each is cleared;
  // only the clock and time zone pass to the responder's process, and the request's extra
  // variables do not.
  Request server;
  server.method.reset();
  server.query.reset();
  server.remoteAddr.reset();
  server.host.reset();
  server.scriptName.reset();
  server.userAgent.reset();
  server.now = request.now;
  server.timeZone = request.timeZone;
  return server;
}

bool Accepts(const std::string& socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zero-filled and at most size-1 bytes are copied, so the path stays terminated;
  // a longer path is cut short.
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool connected =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return connected;
}

// A started process with its standard input, output and error on pipes.
struct Child {
  pid_t pid = -1;
  int in = -1, out = -1, err = -1;
};

// Like ExecChild, but argv is given whole, its first word included. The parent keeps the write end
// of standard input and the read ends of both outputs.
Child Start(const Sandbox& box, const Request& request, const std::string& exe,
            const std::vector<std::string>& args) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  // With SIGPIPE ignored, writing to a child that has ended gives EPIPE instead of ending the
  // harness.
  signal(SIGPIPE, SIG_IGN);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(in[1]); close(out[0]); close(err[0]);
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (chdir(box.dir().c_str()) != 0) _exit(127);
    std::vector<std::string> env = BuildEnvironment(box, request);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = args;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execve(exe.c_str(), argv.data(), envp.data());
    dprintf(2, "vtest: cannot start %s: %s\n", exe.c_str(), strerror(errno));
    _exit(127);
  }
  close(in[0]); close(out[1]); close(err[1]);
  return Child{pid, in[1], out[0], err[0]};
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  // Blocks until every writer of the pipe has closed it, then closes the read end.
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

}  // namespace

Response Sandbox::run(const Request& request) const {
  if (ViaFastCgi(request)) return runViaFastCgi(request);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  signal(SIGPIPE, SIG_IGN);
  auto started = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    close(in[1]); close(out[0]); close(err[0]);
    ExecChild(*this, request, in[0], out[1], err[1]);
  }
  close(in[0]); close(out[1]); close(err[1]);
  Response response;
  Exchange(request, in[1], out[0], err[0], pid, response);
  int status = 0;
  waitpid(pid, &status, 0);
  response.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  response.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  SplitResponse(response);
  return response;
}

Response Sandbox::runViaFastCgi(const Request& request) const {
  std::string socketDir = (fs::temp_directory_path() / "vellumo-fcgi-XXXXXX").string();
  if (mkdtemp(socketDir.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  const std::string socketPath = socketDir + "/sock";
  auto started = std::chrono::steady_clock::now();
  // The socket lives in its own temporary directory, removed at the end.
  Child server = Start(*this, ServerSide(request), executablePath(),
                       {executablePath(), "--fastcgi", socketPath, "--workers", "1"});
  // Only the responder's error output is kept; it is read after the client has finished.
  close(server.in);
  close(server.out);
  const auto ready = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!Accepts(socketPath) && std::chrono::steady_clock::now() < ready) usleep(2000);

  Child client = Start(*this, request, VELLUMO_CGI_FCGI, {"cgi-fcgi", "-bind", "-connect", socketPath});
  Response response;
  Exchange(request, client.in, client.out, client.err, client.pid, response);
  int status = 0;
  waitpid(client.pid, &status, 0);
  response.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  // The responder lets its worker finish and ends; what it said on its way
  // (a worker that died, a sanitizer's report) counts as the program's own.
  kill(server.pid, SIGTERM);
  // ReadAll returns only once the responder, after SIGTERM, has closed its error output.
  response.errorOutput += ReadAll(server.err);
  waitpid(server.pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // The raw wait status is shown, not the exit code: an exit code of 1 reads as 256 on Linux.
    response.errorOutput += "vtest: the FastCGI responder ended with status " +
                            std::to_string(status) + "\n";
  }
  std::error_code ignored;
  fs::remove_all(socketDir, ignored);
  // The time covers the responder's start as well as the request.
  response.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  SplitResponse(response);
  return response;
}

Response Sandbox::get(std::string query) const {
  Request request;
  request.query = std::move(query);
  return run(request);
}

Response Sandbox::post(std::string query, const std::vector<FormField>& fields) const {
  Request request;
  request.method = "POST";
  request.query = std::move(query);
  request.contentType = MultipartType();
  request.body = MultipartBody(fields);
  return run(request);
}

}  // namespace vtest
