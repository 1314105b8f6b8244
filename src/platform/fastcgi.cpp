// The FastCGI responder: listening, the pool of worker processes, the
// signals that stop them, and each worker's loop over its requests.
//
// The protocol is Debian's libfcgi (libfcgi-dev), through its FCGX_*
// functions: a request is an FCGX_Request with explicit streams, so a worker
// holds exactly one request at a time and nothing reaches the process's own
// standard input or output. Its FCGI_* layer (a stdio stand-in that swaps
// stdin and stdout underneath the program) is what we avoid: the request
// handling writes through the exchange instead. libfcgi reads the parameter
// and stream records, answers the management records and frames the output;
// its accept loop, however, knows nothing of a pool that must stop on a
// signal without losing a request, so accepting is wrapped here (see
// AcceptNextRequest).
//
// Processes, not threads: the request code was written for one request per
// process, keeps its buffers in function-local statics and runs the mail
// program with fork. One request per process at a time keeps all of that
// true, and a worker that crashes takes only its own request with it.
#include "platform/fastcgi.h"

#include <arpa/inet.h>
#include <fcgiapp.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vellumo {
namespace {

constexpr int kWorkersPerProcessor = 2;
constexpr int kMaxWorkers = 256;
constexpr long kMaxRequestsLimit = 1000L * 1000 * 1000;
// Connections that wait for a worker: a burst of hundreds of visitors at
// once waits here rather than being turned away by the web server (a Unix
// socket with a full queue refuses at once). The kernel caps it at
// net.core.somaxconn.
constexpr int kListenBacklog = 4096;
// On SIGTERM a worker first finishes its request; the longest one Vellumo
// knowingly makes is the refusal of a banned keyword, which waits up to a
// minute. A worker that has not ended after this long is killed.
constexpr int kStopGraceSeconds = 90;
// A worker that dies this soon after it started is replaced only after the
// same pause, so that a worker that cannot run does not make the parent spin.
constexpr std::chrono::milliseconds kQuickDeath{1000};
constexpr std::chrono::milliseconds kRespawnPause{1000};
// After an accept that failed for a reason waiting cannot cure, a worker ends
// and the parent replaces it, after this pause.
constexpr int kAcceptFailurePauseMs = 100;
constexpr std::size_t kDrainPiece = 16 * 1024;

constexpr std::string_view kUnixPrefix = "unix:";
constexpr std::string_view kLogPrefix = "Vellumo FastCGI: ";

// The variables every web server sets for a CGI program: a start with any of
// them is a request, and its arguments are the visitor's words.
constexpr std::array<std::string_view, 6> kWebServerVariables = {
    "GATEWAY_INTERFACE", "REQUEST_METHOD", "REQUEST_URI",
    "QUERY_STRING",      "HTTP_HOST",      "SERVER_SOFTWARE"};

using Clock = std::chrono::steady_clock;

// Written to standard error, which systemd sends to the journal and a
// terminal shows; a web server's own launcher may discard it.
void LogLine(const std::string& text) {
  const std::string line = std::string(kLogPrefix) + text + "\n";
  ssize_t ignored = write(2, line.data(), line.size());
  (void)ignored;
}

// ---------------------------------------------------------------- options

bool ParseCount(std::string_view text, long limit, long& value) {
  if (text.empty()) return false;
  long parsed = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    parsed = std::min(limit, parsed * 10 + (c - '0'));
  }
  value = parsed;
  return true;
}

bool ApplyAddress(std::string_view value, FastCgiOptions& options) {
  if (value.empty()) return false;
  options.address = std::string(value);
  return true;
}

bool ApplyWorkers(std::string_view value, FastCgiOptions& options) {
  long workers = 0;
  if (!ParseCount(value, kMaxWorkers, workers) || workers < 1) return false;
  options.workers = static_cast<int>(workers);
  return true;
}

bool ApplyMaxRequests(std::string_view value, FastCgiOptions& options) {
  return ParseCount(value, kMaxRequestsLimit, options.maxRequestsPerWorker);
}

struct OptionRow {
  std::string_view name;
  bool (*apply)(std::string_view value, FastCgiOptions& options);
  std::string_view expects;
};
constexpr std::array<OptionRow, 3> kOptionRows = {{
    {"--fastcgi", ApplyAddress, "a socket path or ADDRESS:PORT"},
    {"--workers", ApplyWorkers, "a number from 1"},
    {"--max-requests", ApplyMaxRequests, "a number"},
}};

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : kOptionRows) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

// "--name" alone, or the name of "--name=value".
std::string_view OptionName(std::string_view argument) {
  return argument.substr(0, argument.find('='));
}

bool IsListeningSocket(int fd) {
  int accepting = 0;
  socklen_t size = sizeof accepting;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) == 0 && accepting != 0;
}

bool HasWebServerEnvironment() {
  for (std::string_view name : kWebServerVariables) {
    if (std::getenv(std::string(name).c_str()) != nullptr) return true;
  }
  return false;
}

// ---------------------------------------------------------------- listening

struct Listener {
  int fd = -1;
  // A Unix socket this process made, removed again when it stops, unless
  // another has taken its place meanwhile.
  std::string unixPath;
  dev_t device = 0;
  ino_t inode = 0;
};

bool Fail(std::string& problem, std::string text) {
  problem = std::move(text);
  return false;
}

std::string ErrnoText() { return std::strerror(errno); }

bool BindAndListen(int fd, const sockaddr* address, socklen_t size, const std::string& name,
                   std::string& problem) {
  if (bind(fd, address, size) != 0) return Fail(problem, "cannot bind " + name + ": " + ErrnoText());
  if (listen(fd, kListenBacklog) != 0) {
    return Fail(problem, "cannot listen on " + name + ": " + ErrnoText());
  }
  return true;
}

bool IsAnswered(const sockaddr_un& address) {
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  const bool answered =
      connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return answered;
}

bool ListenOnUnixPath(const std::string& path, Listener& listener, std::string& problem) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof address.sun_path) {
    return Fail(problem, "the socket path is empty or too long: " + path);
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // A socket left by an earlier run is replaced; one that a running server
  // still answers on, or any other file, is not ours to take.
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return Fail(problem, path + " exists and is not a socket");
    if (IsAnswered(address)) return Fail(problem, "another server is listening on " + path);
    unlink(path.c_str());
  }
  listener.fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return Fail(problem, "cannot make a socket: " + ErrnoText());
  if (!BindAndListen(listener.fd, reinterpret_cast<const sockaddr*>(&address), sizeof address,
                     path, problem)) {
    return false;
  }
  struct stat made {};
  if (stat(path.c_str(), &made) == 0) {
    listener.unixPath = path;
    listener.device = made.st_dev;
    listener.inode = made.st_ino;
  }
  return true;
}

// "127.0.0.1:9000" and "[::1]:9000" into host and port; false without a port.
bool SplitHostAndPort(std::string_view address, std::string& host, std::string& port) {
  std::size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon + 1 == address.size()) return false;
  std::string_view hostPart = address.substr(0, colon);
  if (hostPart.size() >= 2 && hostPart.front() == '[' && hostPart.back() == ']') {
    hostPart = hostPart.substr(1, hostPart.size() - 2);
  }
  host = std::string(hostPart);
  port = std::string(address.substr(colon + 1));
  return !host.empty();
}

// A numeric IPv4 or IPv6 address and a port as a socket address. Names are
// not looked up: the program is linked statically, where the C library's
// name services are not at hand, and the responder belongs on a loopback
// address anyway.
bool NumericSocketAddress(const std::string& host, const std::string& port,
                          sockaddr_storage& address, socklen_t& size) {
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const unsigned long number = std::stoul(port);
  if (number == 0 || number > 65535) return false;
  const auto networkPort = htons(static_cast<std::uint16_t>(number));
  address = sockaddr_storage{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
  if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = networkPort;
    size = sizeof(sockaddr_in);
    return true;
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
  if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = networkPort;
    size = sizeof(sockaddr_in6);
    return true;
  }
  return false;
}

bool ListenOnTcp(const std::string& text, Listener& listener, std::string& problem) {
  std::string host;
  std::string port;
  if (!SplitHostAndPort(text, host, port)) {
    return Fail(problem, "not a socket path nor ADDRESS:PORT: " + text);
  }
  sockaddr_storage address{};
  socklen_t size = 0;
  if (!NumericSocketAddress(host, port, address, size)) {
    return Fail(problem, "not a numeric address and port, such as 127.0.0.1:9000 or [::1]:9000: " +
                             text);
  }
  listener.fd = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener.fd < 0) return Fail(problem, "cannot make a socket: " + ErrnoText());
  const int on = 1;
  setsockopt(listener.fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  return BindAndListen(listener.fd, reinterpret_cast<const sockaddr*>(&address), size, text, problem);
}

// The socket a process manager handed over as standard input moves to a
// descriptor of its own, closed on exec, and standard input becomes
// /dev/null: a stray read of standard input then ends at once, and the mail
// program started for a request never holds the listening socket.
bool TakeStandardInput(Listener& listener, std::string& problem) {
  if (!IsListeningSocket(0)) {
    return Fail(problem, "standard input is not a listening socket, and no --fastcgi ADDRESS given");
  }
  listener.fd = fcntl(0, F_DUPFD_CLOEXEC, 3);
  if (listener.fd < 0) return Fail(problem, "cannot keep the listening socket: " + ErrnoText());
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, 0);
    if (null != 0) close(null);
  }
  return true;
}

bool OpenListener(const std::string& address, Listener& listener, std::string& problem) {
  bool open = false;
  if (address.empty()) {
    open = TakeStandardInput(listener, problem);
  } else if (address.compare(0, kUnixPrefix.size(), kUnixPrefix) == 0) {
    open = ListenOnUnixPath(address.substr(kUnixPrefix.size()), listener, problem);
  } else if (address.find(':') == std::string::npos || address.front() == '/' ||
             address.front() == '.') {
    open = ListenOnUnixPath(address, listener, problem);
  } else {
    open = ListenOnTcp(address, listener, problem);
  }
  // Every idle worker waits for the socket to become readable and then
  // accepts; only one of them gets the connection, and for the others the
  // accept must come back empty instead of blocking where a stop signal
  // could not reach it. A connection accepted from it is blocking all the
  // same: on Linux it does not inherit the flag.
  if (open && fcntl(listener.fd, F_SETFL, fcntl(listener.fd, F_GETFL) | O_NONBLOCK) != 0) {
    open = Fail(problem, "cannot set up the listening socket: " + ErrnoText());
  }
  if (!open && listener.fd >= 0) close(listener.fd);
  return open;
}

void CloseListener(const Listener& listener) {
  close(listener.fd);
  struct stat now {};
  if (!listener.unixPath.empty() && stat(listener.unixPath.c_str(), &now) == 0 &&
      now.st_dev == listener.device && now.st_ino == listener.inode) {
    unlink(listener.unixPath.c_str());
  }
}

// ---------------------------------------------------------------- worker

volatile sig_atomic_t gStopRequested = 0;

extern "C" void NoteStopRequest(int) { gStopRequested = 1; }
// A web server that hangs up makes a write fail with EPIPE instead of ending
// the worker. A handler rather than SIG_IGN: exec resets a handler, so the
// mail program starts with the usual disposition.
extern "C" void IgnoreBrokenPipe(int) {}

void SetHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // Interrupted calls of the request code go on: a stop waits for the request.
  action.sa_flags = SA_RESTART;
  sigaction(signal, &action, nullptr);
}

void PrepareWorkerSignals(pid_t parent) {
  SetHandler(SIGTERM, NoteStopRequest);
  SetHandler(SIGINT, NoteStopRequest);
  SetHandler(SIGPIPE, IgnoreBrokenPipe);
  SetHandler(SIGCHLD, SIG_DFL);  // the request code waits for its own children
  // A parent that is killed outright takes its workers with it, each after
  // its request.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) gStopRequested = 1;
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

enum class Accepted { kRequest, kNothing, kStop, kBroken };

// Waits for a request without missing a stop signal: the signals are held
// back except inside ppoll, which lets them in and waits in one step, so a
// signal that comes just before the wait ends it at once. The accept itself
// never blocks (the listening socket is non-blocking): another worker may
// have taken the connection.
Accepted AcceptNextRequest(FCGX_Request& request, int listenFd) {
  sigset_t stops;
  sigset_t open;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &open);
  Accepted result = Accepted::kNothing;
  pollfd wait{listenFd, POLLIN, 0};
  if (gStopRequested != 0 || (ppoll(&wait, 1, nullptr, &open) < 0 && gStopRequested != 0)) {
    result = Accepted::kStop;
  } else if (wait.revents & (POLLERR | POLLNVAL)) {
    result = Accepted::kBroken;
  } else if (wait.revents & POLLIN) {
    const int status = FCGX_Accept_r(&request);
    if (status == 0) {
      result = Accepted::kRequest;
    } else if (status != -EAGAIN && status != -EWOULDBLOCK && status != -EINTR &&
               status != -ECONNABORTED) {
      result = Accepted::kBroken;
    }
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return result;
}

void FillEnvironment(const FCGX_Request& request, FastCgiExchange& exchange) {
  exchange.environment.clear();
  for (char** entry = request.envp; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view variable(*entry);
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos) continue;
    exchange.environment.emplace_back(std::string(variable.substr(0, equals)),
                                      std::string(variable.substr(equals + 1)));
  }
}

// Takes what is left of the body before the answer begins; see
// FastCgiExchange.
void HoldRestOfBody(FastCgiExchange& exchange) {
  if (exchange.body == nullptr) return;
  exchange.heldBody.erase(0, exchange.heldRead);
  exchange.heldRead = 0;
  std::array<char, kDrainPiece> piece;
  while (!exchange.bodyEnded) {
    const int got = FCGX_GetStr(piece.data(), static_cast<int>(piece.size()), exchange.body);
    if (got <= 0) {
      exchange.bodyEnded = true;
    } else if (exchange.heldBody.size() < kHeldBodyLimit) {
      const std::size_t kept = std::min(static_cast<std::size_t>(got),
                                        kHeldBodyLimit - exchange.heldBody.size());
      exchange.heldBody.append(piece.data(), kept);
    }
  }
}

// Takes what is left of the body, so that the web server, which may still be
// writing it, sees a request that ended normally and not a connection closed
// under its feet (which nginx answers with an error page of its own).
void DrainRequestBody(FastCgiExchange& exchange) {
  std::array<char, kDrainPiece> piece;
  while (ReadRequestBody(exchange, piece.data(), piece.size()) > 0) {
  }
}

void ServeRequest(FCGX_Request& request, FastCgiExchange& exchange, const FastCgiAnswer& answer) {
  // The connection is not for the mail program that a request may start.
  if (request.ipcFd >= 0) fcntl(request.ipcFd, F_SETFD, FD_CLOEXEC);
  FillEnvironment(request, exchange);
  exchange.body = request.in;
  exchange.answer = request.out;
  exchange.bodyEnded = false;
  exchange.answerStarted = false;
  const int status = answer(exchange);
  DrainRequestBody(exchange);
  FCGX_SetExitStatus(status, request.out);
  FCGX_Finish_r(&request);
  exchange.body = nullptr;
  exchange.answer = nullptr;
  std::string().swap(exchange.heldBody);  // a large body's memory goes back
  exchange.heldRead = 0;
}

[[noreturn]] void RunWorker(int listenFd, pid_t parent, const FastCgiOptions& options,
                            const FastCgiAnswer& answer) {
  PrepareWorkerSignals(parent);
  FCGX_Request request;
  FCGX_InitRequest(&request, listenFd, 0);
  FastCgiExchange exchange;
  long served = 0;
  int status = 0;
  while (gStopRequested == 0 &&
         (options.maxRequestsPerWorker == 0 || served < options.maxRequestsPerWorker)) {
    const Accepted accepted = AcceptNextRequest(request, listenFd);
    if (accepted == Accepted::kRequest) {
      ServeRequest(request, exchange, answer);
      ++served;
    } else if (accepted == Accepted::kBroken) {
      status = 1;
      poll(nullptr, 0, kAcceptFailurePauseMs);
      break;
    } else if (accepted == Accepted::kStop) {
      break;
    }
  }
  FCGX_Free(&request, 1);
  std::exit(status);
}

// ---------------------------------------------------------------- pool

struct WorkerSlot {
  pid_t pid = 0;  // 0: no worker in this slot now
  Clock::time_point started;
  Clock::time_point startAt;  // when an empty slot gets its next worker
};

int DefaultWorkerCount() {
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  const long workers = processors > 0 ? processors * kWorkersPerProcessor : kWorkersPerProcessor;
  return static_cast<int>(std::min<long>(workers, kMaxWorkers));
}

sigset_t PoolSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGCHLD);
  return set;
}

void StartDueWorkers(std::vector<WorkerSlot>& slots, int listenFd, const FastCgiOptions& options,
                     const FastCgiAnswer& answer) {
  const Clock::time_point now = Clock::now();
  const pid_t parent = getpid();
  for (WorkerSlot& slot : slots) {
    if (slot.pid != 0 || slot.startAt > now) continue;
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t child = fork();
    if (child == 0) RunWorker(listenFd, parent, options, answer);
    if (child < 0) {
      LogLine("cannot start a worker: " + ErrnoText());
      slot.startAt = now + kRespawnPause;
      continue;
    }
    slot.pid = child;
    slot.started = now;
  }
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// Collects every worker that has ended and empties its slot; counts them.
int ReapWorkers(std::vector<WorkerSlot>& slots, bool stopping) {
  int reaped = 0;
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    for (WorkerSlot& slot : slots) {
      if (slot.pid != pid) continue;
      const Clock::time_point now = Clock::now();
      const bool normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!normal && !stopping) {
        LogLine("worker " + std::to_string(pid) + " " + DescribeEnd(status) + "; starting another");
      }
      slot.pid = 0;
      slot.startAt = !normal && now - slot.started < kQuickDeath ? now + kRespawnPause : now;
      ++reaped;
    }
  }
  return reaped;
}

int LiveWorkers(const std::vector<WorkerSlot>& slots) {
  return static_cast<int>(std::count_if(slots.begin(), slots.end(),
                                        [](const WorkerSlot& slot) { return slot.pid != 0; }));
}

void SignalWorkers(const std::vector<WorkerSlot>& slots, int signal) {
  for (const WorkerSlot& slot : slots) {
    if (slot.pid != 0) kill(slot.pid, signal);
  }
}

timespec TimeUntil(Clock::time_point when) {
  const auto left = std::max(Clock::duration::zero(), when - Clock::now());
  const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  return timespec{static_cast<time_t>(nanoseconds / 1000000000),
                  static_cast<long>(nanoseconds % 1000000000)};
}

// Waits for one of the pool's signals until the deadline; the signal, or 0
// when the time ran out.
int WaitForSignal(const sigset_t& signals, const Clock::time_point* deadline) {
  for (;;) {
    int signal = 0;
    if (deadline == nullptr) {
      signal = sigwaitinfo(&signals, nullptr);
    } else {
      const timespec left = TimeUntil(*deadline);
      signal = sigtimedwait(&signals, nullptr, &left);
    }
    if (signal > 0) return signal;
    if (errno == EAGAIN) return 0;
  }
}

// Keeps every slot filled until a stop signal comes.
void KeepWorkersRunning(std::vector<WorkerSlot>& slots, const sigset_t& signals, int listenFd,
                        const FastCgiOptions& options, const FastCgiAnswer& answer) {
  for (;;) {
    StartDueWorkers(slots, listenFd, options, answer);
    const WorkerSlot* pending = nullptr;
    for (const WorkerSlot& slot : slots) {
      if (slot.pid == 0 && (pending == nullptr || slot.startAt < pending->startAt)) pending = &slot;
    }
    const int signal = WaitForSignal(signals, pending != nullptr ? &pending->startAt : nullptr);
    if (signal == SIGCHLD) ReapWorkers(slots, false);
    if (signal == SIGTERM || signal == SIGINT) return;
  }
}

// Asks every worker to stop after its request and waits for them; a second
// stop signal, or a worker still busy after the grace time, ends the rest
// at once.
void StopWorkers(std::vector<WorkerSlot>& slots, const sigset_t& signals) {
  SignalWorkers(slots, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kStopGraceSeconds);
  ReapWorkers(slots, true);
  while (LiveWorkers(slots) > 0) {
    const int signal = WaitForSignal(signals, &deadline);
    if (signal == SIGCHLD) {
      ReapWorkers(slots, true);
      continue;
    }
    LogLine("workers still busy; ending them now");
    SignalWorkers(slots, SIGKILL);
    for (WorkerSlot& slot : slots) {
      if (slot.pid != 0) waitpid(slot.pid, nullptr, 0);
      slot.pid = 0;
    }
  }
}

}  // namespace

std::size_t ReadRequestBody(FastCgiExchange& exchange, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  if (exchange.heldRead < exchange.heldBody.size()) {
    const std::size_t count = std::min(size, exchange.heldBody.size() - exchange.heldRead);
    std::copy_n(exchange.heldBody.data() + exchange.heldRead, count, buffer);
    exchange.heldRead += count;
    return count;
  }
  if (exchange.body == nullptr || exchange.bodyEnded) return 0;
  const int wanted = static_cast<int>(std::min<std::size_t>(size, INT_MAX));
  const int got = FCGX_GetStr(buffer, wanted, exchange.body);
  if (got > 0) return static_cast<std::size_t>(got);
  exchange.bodyEnded = true;
  return 0;
}

bool WriteAnswer(FastCgiExchange& exchange, std::string_view bytes) {
  if (exchange.answer == nullptr) return false;
  if (!exchange.answerStarted) {
    exchange.answerStarted = true;
    HoldRestOfBody(exchange);
  }
  while (!bytes.empty()) {
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), INT_MAX));
    if (FCGX_PutStr(bytes.data(), piece, exchange.answer) != piece) return false;
    bytes.remove_prefix(static_cast<std::size_t>(piece));
  }
  return true;
}

bool FlushAnswer(FastCgiExchange& exchange) {
  return exchange.answer != nullptr && FCGX_FFlush(exchange.answer) == 0;
}

bool StartedAsFastCgi(int argc, char** argv) {
  if (IsListeningSocket(0)) return true;
  if (argc < 2 || argv[1] == nullptr || FindOption(OptionName(argv[1])) == nullptr) return false;
  return !HasWebServerEnvironment();
}

bool ParseFastCgiOptions(int argc, char** argv, FastCgiOptions& options, std::string& problem) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i] != nullptr ? argv[i] : "";
    const OptionRow* row = FindOption(OptionName(argument));
    if (row == nullptr) return Fail(problem, "unknown option " + std::string(argument));
    std::string_view value;
    const std::size_t equals = argument.find('=');
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < argc && argv[i + 1] != nullptr) {
      value = argv[++i];
    }
    if (!row->apply(value, options)) {
      return Fail(problem, std::string(row->name) + " needs " + std::string(row->expects));
    }
  }
  return true;
}

int ServeFastCgi(const FastCgiOptions& options, const FastCgiAnswer& answer) {
  // The pool's signals are taken one at a time by the loops below, never by
  // a handler; each worker lets them in again for itself.
  const sigset_t signals = PoolSignals();
  sigset_t previous;
  sigprocmask(SIG_BLOCK, &signals, &previous);
  // A signal that is ignored never reaches sigwaitinfo (a shell starts a
  // background command with SIGINT ignored), and with SIGCHLD ignored the
  // workers would vanish unnoticed: the pool's signals get their usual
  // disposition back (held back as they are, they end nothing).
  for (int signal : {SIGTERM, SIGINT, SIGCHLD}) SetHandler(signal, SIG_DFL);
  Listener listener;
  std::string problem;
  if (FCGX_Init() != 0) problem = "cannot set up libfcgi";
  if (!problem.empty() || !OpenListener(options.address, listener, problem)) {
    LogLine(problem);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return 1;
  }
  const int count = options.workers > 0 ? std::min(options.workers, kMaxWorkers) : DefaultWorkerCount();
  std::vector<WorkerSlot> slots(static_cast<std::size_t>(count));
  KeepWorkersRunning(slots, signals, listener.fd, options, answer);
  StopWorkers(slots, signals);
  CloseListener(listener);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return 0;
}

}  // namespace vellumo

// libfcgi's own socket opener, FCGX_OpenSocket, resolves host names with
// gethostbyname. Vellumo never calls it (it listens by itself, see
// ListenOnTcp), but linking the C library statically would warn that the
// name services are missing at run time. The shipped build links with
// --wrap=gethostbyname, which sends libfcgi's call here: no name is ever
// resolved.
extern "C" hostent* __wrap_gethostbyname(const char*) {
  h_errno = HOST_NOT_FOUND;
  return nullptr;
}
