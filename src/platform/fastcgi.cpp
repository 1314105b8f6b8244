// The FastCGI responder: listening, the pool of worker processes, the
// signals that stop them, and each worker's loop over its requests.
//
// The protocol is Debian's libfcgi (libfcgi-dev), through its FCGX_*
// functions: a request is an FCGX_Request with explicit streams, so a worker
// holds exactly one request at a time and nothing reaches the process's own
// standard input or output. Its FCGI_* layer (a stdio stand-in that swaps
// stdin and stdout underneath the program) is what we avoid: the request
// handling writes through the exchange instead. libfcgi parses the
// parameters, reads the body's stream records and frames the output. Two
// things are done here instead: accepting, since libfcgi's accept loop knows
// nothing of a pool that must stop on a signal without losing a request (see
// AcceptNextConnection); and reading a request's head (its begin record and
// parameters) under a deadline, with the lengths checked, before libfcgi
// sees it (see ReadRequestHead and HandHeadToLibfcgi).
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
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace vellumo {
namespace {

constexpr int kWorkersPerProcessor = 2;
constexpr int kMaxWorkers = 256;
// While every worker is busy, extra ones start, up to this many times the
// pool unless --max-workers says otherwise, and never more than kMostWorkers.
constexpr int kSpareFactor = 4;
constexpr int kMostWorkers = kMaxWorkers * kSpareFactor;
// An extra worker that has had nothing to do for this long ends.
constexpr int kExtraIdleMs = 30 * 1000;
constexpr long kMaxRequestsLimit = 1000L * 1000 * 1000;
constexpr long kMaxDeadlineSeconds = 3600;
// Connections that wait for a worker: a burst of hundreds of visitors at
// once waits here rather than being turned away by the web server (a Unix
// socket with a full queue refuses at once). The kernel caps it at
// net.core.somaxconn.
constexpr int kListenBacklog = 4096;
// On SIGTERM a worker first finishes its request: its body may take the body
// deadline (60 s by default), and a compaction or a mail alert some seconds
// more. A worker that has not ended after this long is killed.
constexpr int kStopGraceSeconds = 90;
// A worker that dies this soon after it started is replaced only after the
// same pause, so that a worker that cannot run does not make the parent spin.
constexpr std::chrono::milliseconds kQuickDeath{1000};
constexpr std::chrono::milliseconds kRespawnPause{1000};
// After an accept that failed for a reason waiting cannot cure, a worker ends
// and the parent replaces it, after this pause.
constexpr int kAcceptFailurePauseMs = 100;
constexpr std::size_t kDrainPiece = 16 * 1024;

// A request's head: the begin record and the parameters, with the query and
// every header line of the visitor's request among them. Web servers cap a
// request's header lines at 8 to 32 KiB by default, but can be set to pass
// on far more, and a CGI run takes a query of up to 128 KiB.
constexpr std::size_t kMaxRequestHead = 1024 * 1024;
// A connection closed before its body was read to its end is first read on
// for this long, or this much, so that the web server sees the answer
// before it sees the connection go.
constexpr int kLingerMs = 2000;
constexpr std::size_t kLingerBytes = 1024 * 1024;

// The answer to a request whose body did not come in whole by its deadline.
constexpr std::string_view kTimeoutAnswer =
    "Status: 408 Request Timeout\r\n"
    "Content-Type: text/html; charset=windows-1252\r\n\r\n"
    "<!DOCTYPE html>\n<html><head><title>Request Timeout</title></head>\n"
    "<body><p>The request did not come in whole in time. Please try again.</p></body></html>\n";

// The FastCGI records this layer reads itself.
constexpr std::size_t kRecordHeaderSize = 8;
constexpr unsigned char kVersion1 = 1;
constexpr unsigned char kBeginRequest = 1;
constexpr unsigned char kParams = 4;
constexpr unsigned kResponderRole = 1;
// A CONTENT_LENGTH is read up to this; any longer body is cut anyway.
constexpr long kMaxAnnouncedBody = 1L << 50;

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

bool ApplyMaxWorkers(std::string_view value, FastCgiOptions& options) {
  long workers = 0;
  if (!ParseCount(value, kMostWorkers, workers) || workers < 1) return false;
  options.maxWorkers = static_cast<int>(workers);
  return true;
}

bool ApplyMaxRequests(std::string_view value, FastCgiOptions& options) {
  return ParseCount(value, kMaxRequestsLimit, options.maxRequestsPerWorker);
}

bool ApplySeconds(std::string_view value, int& seconds) {
  long parsed = 0;
  if (!ParseCount(value, kMaxDeadlineSeconds, parsed) || parsed < 1) return false;
  seconds = static_cast<int>(parsed);
  return true;
}

bool ApplyParamsTimeout(std::string_view value, FastCgiOptions& options) {
  return ApplySeconds(value, options.paramsSeconds);
}

bool ApplyBodyTimeout(std::string_view value, FastCgiOptions& options) {
  return ApplySeconds(value, options.bodySeconds);
}

struct OptionRow {
  std::string_view name;
  bool (*apply)(std::string_view value, FastCgiOptions& options);
  std::string_view expects;
};
constexpr std::array<OptionRow, 6> kOptionRows = {{
    {"--fastcgi", ApplyAddress, "a socket path or ADDRESS:PORT"},
    {"--workers", ApplyWorkers, "a number from 1"},
    {"--max-workers", ApplyMaxWorkers, "a number from 1"},
    {"--max-requests", ApplyMaxRequests, "a number"},
    {"--params-timeout", ApplyParamsTimeout, "a number of seconds from 1 to 3600"},
    {"--body-timeout", ApplyBodyTimeout, "a number of seconds from 1 to 3600"},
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

// ---------------------------------------------------------------- the board

// What each slot's worker is doing, in memory that the parent and every
// worker share: the parent starts an extra worker as soon as no slot is
// idle. The states are lock-free atomics, which work across processes.
enum SlotState : int { kEmptySlot = 0, kIdleSlot = 1, kBusySlot = 2 };
static_assert(std::atomic<int>::is_always_lock_free, "the board is shared between processes");

struct PoolBoard {
  std::atomic<int>* states = nullptr;
  int count = 0;
};

bool MakeBoard(int count, PoolBoard& board) {
  const std::size_t size = sizeof(std::atomic<int>) * static_cast<std::size_t>(count);
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return false;
  board.states = static_cast<std::atomic<int>*>(memory);
  board.count = count;
  for (int i = 0; i < count; ++i) new (&board.states[i]) std::atomic<int>(kEmptySlot);
  return true;
}

void DropBoard(PoolBoard& board) {
  if (board.states != nullptr) {
    munmap(board.states, sizeof(std::atomic<int>) * static_cast<std::size_t>(board.count));
  }
  board = PoolBoard{};
}

void SetSlot(const PoolBoard& board, int slot, SlotState state) {
  if (slot >= 0 && slot < board.count) board.states[slot].store(state);
}

bool AnySlotIdle(const PoolBoard& board) {
  for (int i = 0; i < board.count; ++i) {
    if (board.states[i].load() == kIdleSlot) return true;
  }
  return false;
}

// Where a worker stands in the pool.
struct WorkerPlace {
  pid_t parent = 0;
  int slot = 0;
  bool extra = false;  // started while every worker was busy; ends when idle
  PoolBoard board;
};

// ---------------------------------------------------------------- worker

// The state a signal handler shares with the worker: a stop asked for, and
// the connection in hand with its deadline (-1 between requests).
volatile sig_atomic_t gStopRequested = 0;
volatile sig_atomic_t gConnectionFd = -1;
volatile sig_atomic_t gDeadlinePassed = 0;
// The worker's one timer, which raises SIGALRM at a request's deadline.
timer_t gDeadlineTimer{};
bool gHasDeadlineTimer = false;

extern "C" void NoteStopRequest(int) { gStopRequested = 1; }
// A web server that hangs up makes a write fail with EPIPE instead of ending
// the worker. A handler rather than SIG_IGN: exec resets a handler, so the
// mail program starts with the usual disposition.
extern "C" void IgnoreSignal(int) {}
// The deadline of the request in hand has passed. Shutting the connection's
// reading side makes whatever waits for its bytes, in this layer or inside
// libfcgi, find its end at once, and every later read too: unlike a flag, it
// cannot be missed by a read that was just about to begin. shutdown may be
// called from a signal handler.
extern "C" void CutOffLateRequest(int) {
  const int savedErrno = errno;
  const int fd = gConnectionFd;
  if (fd >= 0) shutdown(fd, SHUT_RD);
  gDeadlinePassed = 1;
  errno = savedErrno;
}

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
  SetHandler(SIGPIPE, IgnoreSignal);
  SetHandler(SIGUSR1, IgnoreSignal);  // the pool's word to the parent, never to a worker
  SetHandler(SIGALRM, CutOffLateRequest);
  SetHandler(SIGCHLD, SIG_DFL);  // the request code waits for its own children
  // A parent that is killed outright takes its workers with it, each after
  // its request.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) gStopRequested = 1;
  sigevent event{};
  event.sigev_notify = SIGEV_SIGNAL;
  event.sigev_signo = SIGALRM;
  gHasDeadlineTimer = timer_create(CLOCK_MONOTONIC, &event, &gDeadlineTimer) == 0;
  if (!gHasDeadlineTimer) LogLine("cannot make a timer: requests have no deadline in this worker");
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetDeadlineTimer(int seconds) {
  if (!gHasDeadlineTimer) return;
  itimerspec when{};
  when.it_value.tv_sec = seconds;
  timer_settime(gDeadlineTimer, 0, &when, nullptr);
}

void ArmDeadline(int seconds) {
  gDeadlinePassed = 0;
  SetDeadlineTimer(seconds);
}

void DisarmDeadline() { SetDeadlineTimer(0); }

enum class Accepted { kRequest, kNothing, kIdle, kStop, kBroken };

// Waits for a connection without missing a stop signal: the signals are held
// back except inside ppoll, which lets them in and waits in one step, so a
// signal that comes just before the wait ends it at once. The accept itself
// never blocks (the listening socket is non-blocking): another worker may
// have taken the connection. An extra worker waits at most idleMs (0: no
// limit).
Accepted AcceptNextConnection(int listenFd, int idleMs, int& connection) {
  sigset_t stops;
  sigset_t open;
  sigemptyset(&stops);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGINT);
  sigprocmask(SIG_BLOCK, &stops, &open);
  Accepted result = Accepted::kNothing;
  pollfd wait{listenFd, POLLIN, 0};
  const timespec idle{idleMs / 1000, (idleMs % 1000) * 1000000L};
  const int ready = gStopRequested != 0 ? -1 : ppoll(&wait, 1, idleMs > 0 ? &idle : nullptr, &open);
  if (gStopRequested != 0) {
    result = Accepted::kStop;
  } else if (ready == 0) {
    result = Accepted::kIdle;
  } else if (ready > 0 && (wait.revents & (POLLERR | POLLNVAL))) {
    result = Accepted::kBroken;
  } else if (ready > 0 && (wait.revents & POLLIN)) {
    // Close-on-exec: the connection is not for the mail program that a
    // request may start.
    connection = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection >= 0) {
      result = Accepted::kRequest;
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
               errno != ECONNABORTED && errno != EPROTO) {
      result = Accepted::kBroken;
    }
  }
  sigprocmask(SIG_SETMASK, &open, nullptr);
  return result;
}

// Appends exactly count bytes of the connection to into; false when it ends
// first: the client went, or the deadline cut it off.
bool ReadExactly(int fd, std::size_t count, std::string& into) {
  const std::size_t start = into.size();
  into.resize(start + count);
  std::size_t have = 0;
  while (have < count) {
    const ssize_t got = read(fd, &into[start + have], count - have);
    if (got > 0) {
      have += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR || gDeadlinePassed != 0) {
      into.resize(start + have);
      return false;
    }
  }
  return true;
}

struct RecordHeader {
  unsigned version = 0;
  unsigned type = 0;
  unsigned requestId = 0;
  std::size_t contentLength = 0;
  std::size_t paddingLength = 0;
};

// The header at the start of bytes, which hold at least kRecordHeaderSize.
RecordHeader HeaderAt(std::string_view bytes) {
  const auto byte = [bytes](std::size_t at) { return static_cast<unsigned char>(bytes.at(at)); };
  return RecordHeader{byte(0), byte(1), byte(2) * 256u + byte(3),
                      byte(4) * 256u + static_cast<std::size_t>(byte(5)), byte(6)};
}

// The name and value lengths of the parameters, followed across records:
// each length is one byte, or four with the top bit set, and the name's and
// the value's bytes follow the pair of lengths.
struct PairScan {
  bool nameNext = true;     // the next length is a name's
  int lengthBytesLeft = 0;  // of a four-byte length being read
  std::size_t length = 0;
  std::size_t nameLength = 0;
  std::size_t skip = 0;  // bytes of a name and value still to come

  bool AtPairStart() const { return nameNext && lengthBytesLeft == 0 && skip == 0; }
};

// Takes the content of a parameters record; false at a length that no head
// of kMaxRequestHead could hold. libfcgi would try to allocate the name and
// value at once, and a pair of lengths whose sum overflows an int makes it
// abort.
bool ScanPairs(PairScan& scan, std::string_view content) {
  for (std::size_t at = 0; at < content.size();) {
    if (scan.skip > 0) {
      const std::size_t skipped = std::min(scan.skip, content.size() - at);
      scan.skip -= skipped;
      at += skipped;
      continue;
    }
    const unsigned char byte = static_cast<unsigned char>(content[at++]);
    if (scan.lengthBytesLeft > 0) {
      scan.length = (scan.length << 8) | byte;
      if (--scan.lengthBytesLeft > 0) continue;
    } else if ((byte & 0x80) != 0) {
      scan.length = byte & 0x7F;
      scan.lengthBytesLeft = 3;
      continue;
    } else {
      scan.length = byte;
    }
    if (scan.length > kMaxRequestHead) return false;
    if (scan.nameNext) {
      scan.nameLength = scan.length;
    } else {
      scan.skip = scan.nameLength + scan.length;
    }
    scan.nameNext = !scan.nameNext;
  }
  return true;
}

unsigned RoleOf(std::string_view beginContent) {
  return static_cast<unsigned char>(beginContent.at(0)) * 256u +
         static_cast<unsigned char>(beginContent.at(1));
}

enum class Head { kWhole, kRefused, kCut };

// Reads a request's head, its begin record and its parameters up to the
// empty record that ends them, into head, and checks each record as it
// comes: a responder's request, nothing else in between, every length
// within kMaxRequestHead. Reads exactly the head, so that the body stays on
// the connection for libfcgi.
Head ReadRequestHead(int fd, std::string& head) {
  head.clear();
  PairScan pairs;
  bool begun = false;
  unsigned requestId = 0;
  for (;;) {
    if (!ReadExactly(fd, kRecordHeaderSize, head)) return Head::kCut;
    const RecordHeader record =
        HeaderAt(std::string_view(head).substr(head.size() - kRecordHeaderSize));
    const std::size_t rest = record.contentLength + record.paddingLength;
    if (record.version != kVersion1 || head.size() + rest > kMaxRequestHead) return Head::kRefused;
    if (!ReadExactly(fd, rest, head)) return Head::kCut;
    const std::string_view content =
        std::string_view(head).substr(head.size() - rest, record.contentLength);
    if (!begun) {
      // Request id 0 would make libfcgi take the request for a management record.
      if (record.type != kBeginRequest || record.requestId == 0 || record.contentLength < 8 ||
          RoleOf(content) != kResponderRole) {
        return Head::kRefused;
      }
      begun = true;
      requestId = record.requestId;
    } else if (record.type != kParams || record.requestId != requestId ||
               !ScanPairs(pairs, content)) {
      return Head::kRefused;
    } else if (record.contentLength == 0) {
      return pairs.AtPairStart() ? Head::kWhole : Head::kRefused;
    }
  }
}

// Lets libfcgi read the head from a copy in memory, then gives it the
// connection for the body and the answer: libfcgi reads every record
// through the request's ipcFd, and its reader has taken the whole copy when
// the parameters end, since the copy ends there. keepConnection keeps the
// FCGX_Finish_r that FCGX_Accept_r begins with from closing the copy, and
// the request's listening socket is -1, so that a head libfcgi rejects
// after all ends the call instead of making libfcgi accept a connection of
// its own. False when libfcgi did not take the head.
bool HandHeadToLibfcgi(FCGX_Request& request, int connection, const std::string& head) {
  const int copy = memfd_create("vellumo-request-head", MFD_CLOEXEC);
  if (copy < 0) return false;
  const bool written = write(copy, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                       lseek(copy, 0, SEEK_SET) == 0;
  if (!written) {
    close(copy);
    return false;
  }
  request.ipcFd = copy;
  request.keepConnection = 1;
  const int status = FCGX_Accept_r(&request);
  if (request.ipcFd >= 0) close(request.ipcFd);
  request.ipcFd = -1;
  if (status != 0) {
    FCGX_Free(&request, 0);
    return false;
  }
  request.ipcFd = connection;
  return true;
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

// CONTENT_LENGTH as digits; 0 when absent or anything else.
std::size_t AnnouncedBodyLength(const FastCgiExchange& exchange) {
  for (const auto& [name, value] : exchange.environment) {
    if (name != "CONTENT_LENGTH") continue;
    long length = 0;
    return ParseCount(value, kMaxAnnouncedBody, length) ? static_cast<std::size_t>(length) : 0;
  }
  return 0;
}

// The body's stream gave no more: its end, a client that went, or the
// deadline.
void NoteBodyEnded(FastCgiExchange& exchange) {
  exchange.bodyEnded = true;
  if (gDeadlinePassed != 0 && FCGX_GetError(exchange.body) != 0) exchange.timedOut = true;
  DisarmDeadline();
}

// The rest of the body is more than will be kept: it is left unread.
void CutBody(FastCgiExchange& exchange) {
  exchange.bodyEnded = true;
  exchange.bodyCut = true;
  DisarmDeadline();
}

// Takes what is left of the body before the answer begins, and after the
// request is answered; see FastCgiExchange. A rest longer than the room left
// under kHeldBodyLimit is not read: by CONTENT_LENGTH before a byte of it,
// else once a byte more than the room has come.
void HoldRestOfBody(FastCgiExchange& exchange) {
  if (exchange.body == nullptr) return;
  exchange.heldBody.erase(0, exchange.heldRead);
  exchange.heldRead = 0;
  std::array<char, kDrainPiece> piece;
  while (!exchange.bodyEnded) {
    const std::size_t room = kHeldBodyLimit - std::min(kHeldBodyLimit, exchange.heldBody.size());
    if (exchange.bodyAnnounced > exchange.bodyTaken + room) {
      CutBody(exchange);
      break;
    }
    const std::size_t wanted = std::min(piece.size(), room + 1);
    const int got = FCGX_GetStr(piece.data(), static_cast<int>(wanted), exchange.body);
    if (got <= 0) {
      NoteBodyEnded(exchange);
    } else if (static_cast<std::size_t>(got) > room) {
      CutBody(exchange);
    } else {
      exchange.heldBody.append(piece.data(), static_cast<std::size_t>(got));
      exchange.bodyTaken += static_cast<std::size_t>(got);
    }
  }
}

void ServeRequest(FCGX_Request& request, FastCgiExchange& exchange, const FastCgiAnswer& answer) {
  FillEnvironment(request, exchange);
  exchange.body = request.in;
  exchange.answer = request.out;
  exchange.bodyAnnounced = AnnouncedBodyLength(exchange);
  exchange.bodyTaken = 0;
  exchange.bodyEnded = false;
  exchange.bodyCut = false;
  exchange.timedOut = false;
  exchange.answerStarted = false;
  // A request without a body has only its stream's end to come, right after
  // its parameters: taken now, it leaves no deadline running while the
  // request is answered, however long that takes.
  if (exchange.bodyAnnounced == 0) HoldRestOfBody(exchange);
  int status = answer(exchange);
  // What is left of the body is taken, so that the web server, which may
  // still be writing it, sees a request that ended normally and not a
  // connection closed under its feet (which nginx answers with an error page
  // of its own); a rest too long for that is left, and the connection closed.
  HoldRestOfBody(exchange);
  if (exchange.timedOut) {
    FCGX_PutStr(kTimeoutAnswer.data(), static_cast<int>(kTimeoutAnswer.size()), request.out);
    status = 1;
  }
  FCGX_SetExitStatus(status, request.out);
  // The connection is closed by ServeConnection, not by libfcgi, whose close
  // reads on until the client stops sending, however long that is; after a
  // broken stream libfcgi closes it, and detached makes that a plain close.
  request.keepConnection = 1;
  request.detached = 1;
  FCGX_Finish_r(&request);
  exchange.body = nullptr;
  exchange.answer = nullptr;
  std::string().swap(exchange.heldBody);  // a large body's memory goes back
  exchange.heldRead = 0;
}

// Closes a connection whose body was left unread. Shutting the sending side
// first tells the web server that the answer is whole; reading on for a
// moment, and only that long, keeps a close with unread bytes from sending a
// reset that could make it drop the answer.
void LingerAndClose(int fd) {
  shutdown(fd, SHUT_WR);
  const Clock::time_point until = Clock::now() + std::chrono::milliseconds(kLingerMs);
  std::array<char, kDrainPiece> piece;
  for (std::size_t dropped = 0; dropped < kLingerBytes;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    pollfd wait{fd, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) break;
    const ssize_t got = read(fd, piece.data(), piece.size());
    if (got <= 0) break;
    dropped += static_cast<std::size_t>(got);
  }
  close(fd);
}

// One connection from its first byte to its close: the head within its
// deadline, then the request, its body within the next. Whether a request
// was answered (a connection that brought none does not count).
bool ServeConnection(int connection, FCGX_Request& request, FastCgiExchange& exchange,
                     const FastCgiOptions& options, const FastCgiAnswer& answer) {
  gConnectionFd = connection;
  ArmDeadline(options.paramsSeconds);
  std::string head;
  const bool taken = ReadRequestHead(connection, head) == Head::kWhole &&
                     HandHeadToLibfcgi(request, connection, head);
  if (taken) {
    ArmDeadline(options.bodySeconds);
    ServeRequest(request, exchange, answer);
    connection = request.ipcFd;  // -1 when libfcgi has closed it
    request.ipcFd = -1;
  }
  DisarmDeadline();
  gConnectionFd = -1;
  if (connection >= 0 && taken && exchange.bodyCut) {
    LingerAndClose(connection);
  } else if (connection >= 0) {
    close(connection);
  }
  return taken;
}

// Marks the worker's slot; the worker that takes the last idle one asks the
// parent for a spare.
void MarkSlot(const WorkerPlace& place, SlotState state) {
  SetSlot(place.board, place.slot, state);
  if (state == kBusySlot && !AnySlotIdle(place.board)) kill(place.parent, SIGUSR1);
}

[[noreturn]] void RunWorker(int listenFd, const WorkerPlace& place, const FastCgiOptions& options,
                            const FastCgiAnswer& answer) {
  PrepareWorkerSignals(place.parent);
  FCGX_Request request;
  FCGX_InitRequest(&request, -1, 0);  // no listening socket: see HandHeadToLibfcgi
  FastCgiExchange exchange;
  const int idleMs = place.extra ? kExtraIdleMs : 0;
  long served = 0;
  int status = 0;
  while (gStopRequested == 0 &&
         (options.maxRequestsPerWorker == 0 || served < options.maxRequestsPerWorker)) {
    int connection = -1;
    const Accepted accepted = AcceptNextConnection(listenFd, idleMs, connection);
    if (accepted == Accepted::kRequest) {
      MarkSlot(place, kBusySlot);
      if (ServeConnection(connection, request, exchange, options, answer)) ++served;
      MarkSlot(place, kIdleSlot);
    } else if (accepted == Accepted::kBroken) {
      status = 1;
      poll(nullptr, 0, kAcceptFailurePauseMs);
      break;
    } else if (accepted == Accepted::kStop || accepted == Accepted::kIdle) {
      break;
    }
  }
  FCGX_Free(&request, 1);
  std::exit(status);
}

// ---------------------------------------------------------------- pool

struct WorkerSlot {
  pid_t pid = 0;  // 0: no worker in this slot now
  bool extra = false;  // started only while every worker is busy, never refilled
  Clock::time_point started;
  Clock::time_point startAt;  // when an empty slot of the pool gets its next worker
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
  sigaddset(&set, SIGUSR1);
  return set;
}

// What every worker the parent starts gets.
struct PoolSetup {
  int listenFd = -1;
  PoolBoard board;
  const FastCgiOptions& options;
  const FastCgiAnswer& answer;
};

void StartWorker(std::vector<WorkerSlot>& slots, std::size_t index, const PoolSetup& pool) {
  const Clock::time_point now = Clock::now();
  WorkerSlot& slot = slots.at(index);
  const WorkerPlace place{getpid(), static_cast<int>(index), slot.extra, pool.board};
  // Idle from the start, so that a spare is not asked for twice.
  SetSlot(pool.board, place.slot, kIdleSlot);
  std::fflush(nullptr);  // nothing buffered here is written twice
  const pid_t child = fork();
  if (child == 0) RunWorker(pool.listenFd, place, pool.options, pool.answer);
  if (child < 0) {
    LogLine("cannot start a worker: " + ErrnoText());
    SetSlot(pool.board, place.slot, kEmptySlot);
    slot.startAt = now + kRespawnPause;
    return;
  }
  slot.pid = child;
  slot.started = now;
}

void StartDueWorkers(std::vector<WorkerSlot>& slots, const PoolSetup& pool) {
  const Clock::time_point now = Clock::now();
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const WorkerSlot& slot = slots[i];
    if (slot.pid == 0 && !slot.extra && slot.startAt <= now) StartWorker(slots, i, pool);
  }
}

// Keeps a worker waiting for the next request while there is room: when
// every worker is busy, an extra one starts.
void StartSpareWhenAllBusy(std::vector<WorkerSlot>& slots, const PoolSetup& pool) {
  if (AnySlotIdle(pool.board)) return;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    if (slots[i].pid == 0 && slots[i].extra) {
      StartWorker(slots, i, pool);
      return;
    }
  }
}

std::string DescribeEnd(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "exited with status " + std::to_string(WEXITSTATUS(status));
}

// Collects every worker that has ended and empties its slot; counts them.
int ReapWorkers(std::vector<WorkerSlot>& slots, const PoolBoard& board, bool stopping) {
  int reaped = 0;
  int status = 0;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      WorkerSlot& slot = slots[i];
      if (slot.pid != pid) continue;
      const Clock::time_point now = Clock::now();
      const bool normal = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      if (!normal && !stopping) {
        LogLine("worker " + std::to_string(pid) + " " + DescribeEnd(status) +
                (slot.extra ? "" : "; starting another"));
      }
      slot.pid = 0;
      SetSlot(board, static_cast<int>(i), kEmptySlot);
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

// Keeps every slot of the pool filled, and a spare worker waiting while
// there is room for one, until a stop signal comes. A worker that takes the
// last idle slot sends SIGUSR1.
void KeepWorkersRunning(std::vector<WorkerSlot>& slots, const sigset_t& signals,
                        const PoolSetup& pool) {
  for (;;) {
    StartDueWorkers(slots, pool);
    StartSpareWhenAllBusy(slots, pool);
    const WorkerSlot* pending = nullptr;
    for (const WorkerSlot& slot : slots) {
      if (slot.pid == 0 && !slot.extra && (pending == nullptr || slot.startAt < pending->startAt)) {
        pending = &slot;
      }
    }
    const int signal = WaitForSignal(signals, pending != nullptr ? &pending->startAt : nullptr);
    if (signal == SIGCHLD) ReapWorkers(slots, pool.board, false);
    if (signal == SIGTERM || signal == SIGINT) return;
  }
}

// Asks every worker to stop after its request and waits for them; a second
// stop signal, or a worker still busy after the grace time, ends the rest
// at once.
void StopWorkers(std::vector<WorkerSlot>& slots, const sigset_t& signals, const PoolBoard& board) {
  SignalWorkers(slots, SIGTERM);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kStopGraceSeconds);
  ReapWorkers(slots, board, true);
  while (LiveWorkers(slots) > 0) {
    const int signal = WaitForSignal(signals, &deadline);
    if (signal == SIGCHLD) {
      ReapWorkers(slots, board, true);
      continue;
    }
    if (signal == SIGUSR1) continue;
    LogLine("workers still busy; ending them now");
    SignalWorkers(slots, SIGKILL);
    for (WorkerSlot& slot : slots) {
      if (slot.pid != 0) waitpid(slot.pid, nullptr, 0);
      slot.pid = 0;
    }
  }
}

// The pool's slots: the workers asked for first, then room for the extra
// ones.
std::vector<WorkerSlot> PoolSlots(const FastCgiOptions& options) {
  const int workers =
      options.workers > 0 ? std::min(options.workers, kMaxWorkers) : DefaultWorkerCount();
  const int most = options.maxWorkers > 0 ? std::clamp(options.maxWorkers, workers, kMostWorkers)
                                          : std::min(workers * kSpareFactor, kMostWorkers);
  std::vector<WorkerSlot> slots(static_cast<std::size_t>(most));
  for (std::size_t i = static_cast<std::size_t>(workers); i < slots.size(); ++i) {
    slots[i].extra = true;
  }
  return slots;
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
  if (got > 0) {
    exchange.bodyTaken += static_cast<std::size_t>(got);
    return static_cast<std::size_t>(got);
  }
  NoteBodyEnded(exchange);
  return 0;
}

bool WriteAnswer(FastCgiExchange& exchange, std::string_view bytes) {
  if (exchange.answer == nullptr) return false;
  if (!exchange.answerStarted) {
    exchange.answerStarted = true;
    HoldRestOfBody(exchange);
  }
  if (exchange.timedOut) return false;  // the answer is the 408 of ServeRequest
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
  for (int signal : {SIGTERM, SIGINT, SIGCHLD, SIGUSR1}) SetHandler(signal, SIG_DFL);
  std::vector<WorkerSlot> slots = PoolSlots(options);
  Listener listener;
  PoolBoard board;
  std::string problem;
  if (FCGX_Init() != 0) problem = "cannot set up libfcgi";
  if (problem.empty() && !MakeBoard(static_cast<int>(slots.size()), board)) {
    problem = "cannot share memory with the workers: " + ErrnoText();
  }
  if (!problem.empty() || !OpenListener(options.address, listener, problem)) {
    LogLine(problem);
    DropBoard(board);
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return 1;
  }
  const PoolSetup pool{listener.fd, board, options, answer};
  KeepWorkersRunning(slots, signals, pool);
  StopWorkers(slots, signals, board);
  CloseListener(listener);
  DropBoard(board);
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
