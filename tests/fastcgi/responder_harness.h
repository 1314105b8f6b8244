#pragma once
// Running the echo responder (echo_responder.cpp) on a Unix socket in a
// scratch folder and talking to it: through Debian's cgi-fcgi, which sends
// one request made of its own environment and standard input, and through a
// small FastCGI client of the tests' own, for many requests or requests in
// parallel.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "scratch_dir.h"

namespace vtest {

using Params = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

constexpr int kChildTimeoutSeconds = 60;  // a hanging child ends, and its test fails

inline std::vector<char*> ArgvOf(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

constexpr int kKilled = -1;     // a signal ended the child
constexpr int kStillRunning = -2;  // it did not end within the time given

// The exit status of a child, kKilled or kStillRunning.
inline int WaitForExit(pid_t pid, std::chrono::milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  int status = 0;
  while (Clock::now() < deadline) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : kKilled;
    if (done < 0) return kKilled;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return kStillRunning;
}

// The processes whose parent is pid, from /proc.
inline std::vector<pid_t> ChildrenOf(pid_t parent) {
  std::vector<pid_t> children;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent && state != "Z") children.push_back(std::stoi(name));
  }
  return children;
}

// The process's resident memory in KiB (VmRSS), or -1.
inline long ResidentKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}

// Whether the process runs: not gone, and not a zombie that no one reaps
// (an orphan's new parent may never reap it here).
inline bool ProcessRuns(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

inline int ConnectUnix(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// ---------------------------------------------------------------- a client

struct Reply {
  bool complete = false;  // the end-of-request record came
  int appStatus = -1;
  std::string output;
};

inline void AppendRecord(std::string& out, unsigned char type, std::string_view content) {
  const unsigned char header[8] = {1, type, 0, 1,
                                   static_cast<unsigned char>(content.size() >> 8),
                                   static_cast<unsigned char>(content.size() & 0xFF), 0, 0};
  out.append(reinterpret_cast<const char*>(header), sizeof header);
  out.append(content);
}

// Content longer than one record goes in as many as it needs, then the
// empty record that ends the stream.
inline void AppendStream(std::string& out, unsigned char type, std::string_view content) {
  constexpr std::size_t kMaxRecord = 65535;
  for (std::size_t at = 0; at < content.size(); at += kMaxRecord) {
    AppendRecord(out, type, content.substr(at, kMaxRecord));
  }
  AppendRecord(out, type, "");
}

inline void AppendLength(std::string& out, std::size_t length) {
  if (length < 128) {
    out += static_cast<char>(length);
    return;
  }
  out += static_cast<char>(0x80 | ((length >> 24) & 0x7F));
  out += static_cast<char>((length >> 16) & 0xFF);
  out += static_cast<char>((length >> 8) & 0xFF);
  out += static_cast<char>(length & 0xFF);
}

inline bool ReadFully(int fd, char* buffer, std::size_t size) {
  while (size > 0) {
    const ssize_t got = read(fd, buffer, size);
    if (got <= 0) return false;
    buffer += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The begin record of the responder role and the parameters.
inline std::string RequestHead(const Params& params) {
  std::string request;
  AppendRecord(request, 1, std::string_view("\0\1\0\0\0\0\0\0", 8));  // begin: responder
  std::string encoded;
  for (const auto& [name, value] : params) {
    AppendLength(encoded, name.size());
    AppendLength(encoded, value.size());
    encoded += name + value;
  }
  AppendStream(request, 4, encoded);
  return request;
}

inline void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

// Reads records until the end of the request, or until the connection ends
// or stays silent for the given seconds.
inline Reply ReadReply(int fd, int timeoutSeconds) {
  Reply reply;
  timeval timeout{timeoutSeconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  for (unsigned char header[8]; ReadFully(fd, reinterpret_cast<char*>(header), sizeof header);) {
    std::string content(header[4] * 256u + header[5] + header[6], '\0');
    if (!ReadFully(fd, content.data(), content.size())) break;
    if (header[1] == 6) reply.output.append(content, 0, content.size() - header[6]);
    if (header[1] == 3) {
      const auto byte = [&](int i) { return static_cast<unsigned char>(content[i]); };
      reply.appStatus = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
      reply.complete = true;
      break;
    }
  }
  return reply;
}

// One request of the responder role on a new connection.
inline Reply FastCgiRequest(const std::string& socketPath, const Params& params,
                            std::string_view body = {}) {
  const int fd = ConnectUnix(socketPath);
  if (fd < 0) return Reply{};
  std::string request = RequestHead(params);
  AppendStream(request, 5, body);
  WriteAll(fd, request);
  const Reply reply = ReadReply(fd, kChildTimeoutSeconds);
  close(fd);
  return reply;
}

// ---------------------------------------------------------------- cgi-fcgi

struct CgiFcgiRun {
  int exitStatus = -1;
  std::string output;
};

// Runs "cgi-fcgi -bind -connect socket" with exactly this environment and the
// body as standard input, as a web server's CGI gateway would.
inline CgiFcgiRun RunCgiFcgi(const vellumo::ScratchDir& box, const std::string& socketPath,
                             const Params& environment, std::string_view body) {
  static int runs = 0;
  const std::string tag = std::to_string(getpid()) + "-" + std::to_string(++runs);
  box.write("in-" + tag, body);
  std::vector<std::string> words = {VELLUMO_CGI_FCGI, "-bind", "-connect", socketPath};
  std::vector<std::string> variables;
  for (const auto& [name, value] : environment) variables.push_back(name + "=" + value);
  const std::string in = box.path("in-" + tag);
  const std::string out = box.path("out-" + tag);
  const pid_t child = fork();
  if (child == 0) {
    alarm(kChildTimeoutSeconds);
    const int input = open(in.c_str(), O_RDONLY);
    const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0) _exit(120);
    execve(words[0].c_str(), ArgvOf(words).data(), ArgvOf(variables).data());
    _exit(121);
  }
  CgiFcgiRun run;
  run.exitStatus = WaitForExit(child, std::chrono::seconds(kChildTimeoutSeconds + 5));
  if (run.exitStatus == kStillRunning) kill(child, SIGKILL);
  run.output = box.read("out-" + tag);
  return run;
}

// ---------------------------------------------------------------- the responder

// The answer of the echo responder taken apart.
struct Echo {
  pid_t worker = 0;
  std::string head;  // the header lines and the empty line
  std::string rest;  // the parameter lines, the body line and the body
};

inline Echo ParseEcho(const std::string& output) {
  Echo echo;
  const std::size_t end = output.find("\r\n\r\n");
  if (end == std::string::npos) return echo;
  echo.head = output.substr(0, end + 4);
  echo.rest = output.substr(end + 4);
  const std::size_t worker = echo.head.find("X-Worker: ");
  if (worker != std::string::npos) echo.worker = std::atoi(echo.head.c_str() + worker + 10);
  return echo;
}

// The echo responder (or another program given by its full path, such as
// Vellumo itself), started on box/fcgi.sock with the options given, and
// stopped with SIGKILL by the destructor when a test has not stopped it.
class Responder {
 public:
  Responder(const vellumo::ScratchDir& box, std::vector<std::string> options,
            const std::string& program = VELLUMO_ECHO_RESPONDER)
      : socket_(box.path("fcgi.sock")) {
    std::vector<std::string> words = {program, "--fastcgi", socket_};
    words.insert(words.end(), options.begin(), options.end());
    pid_ = fork();
    if (pid_ == 0) {
      for (const char* name : {"GATEWAY_INTERFACE", "REQUEST_METHOD", "REQUEST_URI", "QUERY_STRING",
                               "HTTP_HOST", "SERVER_SOFTWARE"}) {
        unsetenv(name);
      }
      execv(words[0].c_str(), ArgvOf(words).data());
      _exit(121);
    }
  }
  ~Responder() {
    if (pid_ > 0 && !stopped_) {
      kill(pid_, SIGKILL);
      WaitForExit(pid_, std::chrono::seconds(5));
    }
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  pid_t pid() const { return pid_; }
  const std::string& socket() const { return socket_; }

  // Whether it accepts connections, and has every one of its workers
  // running, within five seconds. (There may be more: a connection that
  // takes the last idle worker, this probe's too, starts a spare.)
  bool WaitUntilReady(std::size_t workers) const {
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      const int fd = ConnectUnix(socket_);
      if (fd >= 0) close(fd);
      if (fd >= 0 && ChildrenOf(pid_).size() >= workers) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends the signal and gives the exit status, kKilled or kStillRunning.
  int Stop(int signal, std::chrono::milliseconds within) {
    kill(pid_, signal);
    const int status = WaitForExit(pid_, within);
    stopped_ = status != kStillRunning;
    return status;
  }
  void Signal(int signal) const { kill(pid_, signal); }

 private:
  std::string socket_;
  pid_t pid_ = -1;
  bool stopped_ = false;
};

}  // namespace vtest
