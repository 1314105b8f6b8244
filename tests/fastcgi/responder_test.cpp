// The FastCGI layer behind a real socket: the echo responder answers with
// what it was given, so every test sees exactly what a request handler
// would have received and what the web server gets back.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <thread>

#include "responder_harness.h"

namespace vtest {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using vellumo::ScratchDir;

constexpr std::string_view kHeadStart = "Content-Type: application/octet-stream\r\nX-Worker: ";

std::string EveryByteValue(int rounds) {
  std::string bytes;
  for (int round = 0; round < rounds; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  }
  return bytes;
}

std::string RandomBytes(std::size_t size) {
  std::mt19937 generator(20240607);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// What the echo responder answers after its header lines for this
// environment and body: libfcgi adds FCGI_ROLE before the web server's
// parameters.
std::string EchoedRest(const Params& environment, std::string_view body) {
  std::string rest = "params " + std::to_string(environment.size() + 1) + "\nFCGI_ROLE=RESPONDER\n";
  for (const auto& [name, value] : environment) rest += name + "=" + value + "\n";
  return rest + "body " + std::to_string(body.size()) + "\n" + std::string(body);
}

Params QuickRequest(std::string query = "") {
  return {{"REQUEST_METHOD", "GET"}, {"QUERY_STRING", std::move(query)}};
}

// Whether the condition holds within the time given, looked at every 10 ms.
template <class Condition>
bool WaitFor(Condition condition, milliseconds within) {
  const Clock::time_point deadline = Clock::now() + within;
  while (!condition()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// A client far slower than any web server: it sends its bytes over the
// connection one at a time, a pause after each, until all are sent, the
// connection is gone or the client is dropped.
class Trickle {
 public:
  Trickle(int fd, std::string bytes, milliseconds pause) : fd_(fd), bytes_(std::move(bytes)) {
    thread_ = std::thread([this, pause] {
      for (std::size_t at = 0; at < bytes_.size() && !stop_; ++at) {
        if (send(fd_, &bytes_[at], 1, MSG_NOSIGNAL) != 1) return;
        sent_ = at + 1;
        std::this_thread::sleep_for(pause);
      }
    });
  }
  ~Trickle() {
    stop_ = true;
    thread_.join();
  }
  Trickle(const Trickle&) = delete;
  Trickle& operator=(const Trickle&) = delete;

  std::size_t sent() const { return sent_; }

 private:
  int fd_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
  std::thread thread_;
};

// A whole request of the responder role, with a body of this size.
std::string WholeRequest(Params params, std::size_t bodySize) {
  params.push_back({"CONTENT_LENGTH", std::to_string(bodySize)});
  std::string request = RequestHead(params);
  AppendStream(request, 5, std::string(bodySize, 'b'));
  return request;
}

TEST(FastCgiResponder, PassesParametersBodyAndAnswerThroughByteForByte) {
  struct Case {
    const char* name;
    std::string body;
  };
  const Case cases[] = {
      {"no body", ""},
      {"a form", "name=Anna&message=Hello%2C+world"},
      {"every byte value", EveryByteValue(4)},
      {"6 MiB of random bytes", RandomBytes(6 * 1024 * 1024 + 7)},
  };
  ASSERT_EQ(access(VELLUMO_CGI_FCGI, X_OK), 0) << VELLUMO_CGI_FCGI << " is missing: install libfcgi-bin";
  ScratchDir box;
  Responder responder(box, {"--workers", "2"});
  ASSERT_TRUE(responder.WaitUntilReady(2));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Params environment = {
        {"REQUEST_METHOD", c.body.empty() ? "GET" : "POST"},
        {"QUERY_STRING", "book=Family&pos=3&x=%20y"},
        {"REMOTE_ADDR", "127.0.0.2"},
        {"SCRIPT_NAME", "/cgi-bin/Vellumo"},
        {"HTTP_USER_AGENT", "Mozilla/5.0 (X11; \"quoted\" = 'text') \xE9\xFF"},
        {"EMPTY", ""},
    };
    if (!c.body.empty()) {
      environment.push_back({"CONTENT_TYPE", "application/x-www-form-urlencoded"});
      environment.push_back({"CONTENT_LENGTH", std::to_string(c.body.size())});
    }
    const CgiFcgiRun run = RunCgiFcgi(box, responder.socket(), environment, c.body);
    EXPECT_EQ(run.exitStatus, 0);
    ASSERT_EQ(run.output.compare(0, kHeadStart.size(), kHeadStart), 0) << run.output.substr(0, 200);
    const Echo echo = ParseEcho(run.output);
    // Compared whole: any byte lost, added or changed fails the test.
    EXPECT_TRUE(echo.rest == EchoedRest(environment, c.body))
        << "answer of " << echo.rest.size() << " bytes differs from the "
        << EchoedRest(environment, c.body).size() << " bytes sent";
  }
}

TEST(FastCgiResponder, TheHandlersStatusReachesTheWebServer) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  EXPECT_EQ(RunCgiFcgi(box, responder.socket(), QuickRequest("status=1"), "").exitStatus, 1);
  EXPECT_EQ(RunCgiFcgi(box, responder.socket(), QuickRequest("status=0"), "").exitStatus, 0);
}

// A body the handler never reads is taken off the connection all the same,
// and a client that connects and hangs up without a request costs nothing.
TEST(FastCgiResponder, UnreadBodiesAndEmptyConnectionsLeaveTheWorkerServing) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  const pid_t worker = ChildrenOf(responder.pid()).at(0);
  for (int i = 0; i < 5; ++i) close(ConnectUnix(responder.socket()));
  const Reply unread =
      FastCgiRequest(responder.socket(), QuickRequest("noread"), std::string(1024 * 1024, 'u'));
  EXPECT_TRUE(unread.complete);
  EXPECT_NE(unread.output.find("body 0\n"), std::string::npos);
  const Reply reply = FastCgiRequest(responder.socket(), QuickRequest(), "abc");
  EXPECT_TRUE(reply.complete);
  EXPECT_NE(reply.output.find("body 3\nabc"), std::string::npos);
  EXPECT_EQ(ParseEcho(reply.output).worker, worker);
  EXPECT_EQ(ChildrenOf(responder.pid()), std::vector<pid_t>{worker});
}

// nginx stops sending a request's body as soon as the answer begins and then
// waits for the end of the request. A handler that answers without reading
// the body (an offline book refusing a post) must therefore not let its
// answer out before the body has come in whole.
TEST(FastCgiResponder, NoAnswerLeavesBeforeTheBodyHasCome) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  const std::string body(200 * 1024, 'b');
  const std::string piece(8 * 1024, 'b');
  Params params = QuickRequest("noread");
  params.push_back({"CONTENT_LENGTH", std::to_string(body.size())});
  const int fd = ConnectUnix(responder.socket());
  ASSERT_GE(fd, 0);
  std::string first = RequestHead(params);
  AppendRecord(first, 5, piece);
  WriteAll(fd, first);
  pollfd answer{fd, POLLIN, 0};
  const int early = poll(&answer, 1, 1000);
  EXPECT_EQ(early, 0) << "the answer began before the body had come";
  std::string rest;
  if (early == 0) AppendStream(rest, 5, std::string_view(body).substr(piece.size()));
  WriteAll(fd, rest);
  const Reply reply = ReadReply(fd, 5);
  close(fd);
  EXPECT_TRUE(reply.complete);
  EXPECT_NE(reply.output.find("body 0\n"), std::string::npos);
}

// A request must come in whole in time, however steadily its bytes come: one
// whose parameters are late is dropped, one whose body is late is answered
// 408, and the worker goes on to the next request.
TEST(FastCgiResponder, ARequestLateToComeInWholeIsDroppedOrAnswered408) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1", "--params-timeout", "1",
                            "--body-timeout", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  const pid_t worker = ChildrenOf(responder.pid()).at(0);
  Params params = QuickRequest();
  const std::string request = WholeRequest(params, 100);
  params.push_back({"CONTENT_LENGTH", "100"});
  const std::size_t head = RequestHead(params).size();
  struct Case {
    const char* name;
    std::size_t sentAtOnce;  // the rest follows a byte every 300 ms
    bool answered;
  };
  const Case cases[] = {
      {"parameters late", head - 10, false},
      {"body late", head + 8 + 10, true},  // the body's first record header and 10 of its bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ConnectUnix(responder.socket());
    ASSERT_GE(fd, 0);
    WriteAll(fd, std::string_view(request).substr(0, c.sentAtOnce));
    const Clock::time_point start = Clock::now();
    Trickle rest(fd, request.substr(c.sentAtOnce), milliseconds(300));
    const Reply reply = ReadReply(fd, 10);
    // Ended by the deadline: the whole rest would take more than 3 seconds.
    EXPECT_LT(Clock::now() - start, milliseconds(2500));
    EXPECT_LT(rest.sent(), request.size() - c.sentAtOnce);
    EXPECT_EQ(reply.complete, c.answered);
    if (c.answered) {
      EXPECT_EQ(reply.output.rfind("Status: 408 Request Timeout\r\n", 0), 0u) << reply.output;
    } else {
      EXPECT_EQ(reply.output, "");
    }
    close(fd);
  }
  const Reply next = FastCgiRequest(responder.socket(), QuickRequest(), "abc");
  EXPECT_TRUE(next.complete);
  EXPECT_EQ(ParseEcho(next.output).worker, worker);
}

// libfcgi allocates a parameter's name and value at the lengths the request
// gives, and aborts when their sum overflows an int. Lengths that no head
// could hold are refused as soon as they come, before libfcgi sees them, and
// the worker serves the next request.
TEST(FastCgiResponder, ParameterLengthsBeyondAnyRequestAreRefusedAndTheWorkerLivesOn) {
  struct Case {
    const char* name;
    std::string lengths;  // a name's and a value's, the first bytes of the parameters
  };
  const Case cases[] = {
      {"two lengths of 2^30, whose sum overflows an int", std::string("\xC0\0\0\0\xC0\0\0\0", 8)},
      {"a name of 2^31 - 1 bytes", std::string("\xFF\xFF\xFF\xFF\x01", 5)},
      {"a value of 2 MiB", std::string("\x01\x80\x20\0\0", 5)},
  };
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  const pid_t worker = ChildrenOf(responder.pid()).at(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ConnectUnix(responder.socket());
    ASSERT_GE(fd, 0);
    std::string request;
    AppendRecord(request, 1, std::string_view("\0\1\0\0\0\0\0\0", 8));
    AppendRecord(request, 4, c.lengths);
    WriteAll(fd, request);
    const Clock::time_point start = Clock::now();
    const Reply reply = ReadReply(fd, 10);
    EXPECT_LT(Clock::now() - start, seconds(5)) << "the request was not refused";
    EXPECT_FALSE(reply.complete);
    close(fd);
    const Reply next = FastCgiRequest(responder.socket(), QuickRequest(), "abc");
    EXPECT_TRUE(next.complete);
    EXPECT_EQ(ParseEcho(next.output).worker, worker);
  }
  EXPECT_EQ(ChildrenOf(responder.pid()), std::vector<pid_t>{worker});
}

// An answer that begins before the body has been read waits for the body
// (see above), but not for one too long to keep: a request refused for its
// size is answered at once, and its connection closed after the answer.
TEST(FastCgiResponder, ABodyTooLongToKeepIsNotWaitedFor) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  const pid_t worker = ChildrenOf(responder.pid()).at(0);
  Params params = QuickRequest("noread");
  params.push_back({"CONTENT_LENGTH", "300000000"});
  const int fd = ConnectUnix(responder.socket());
  ASSERT_GE(fd, 0);
  std::string first = RequestHead(params);
  AppendRecord(first, 5, std::string(8192, 'b'));
  WriteAll(fd, first);
  const Reply reply = ReadReply(fd, 5);
  close(fd);
  EXPECT_TRUE(reply.complete);
  EXPECT_NE(reply.output.find("body 0\n"), std::string::npos);
  const Reply next = FastCgiRequest(responder.socket(), QuickRequest(), "abc");
  EXPECT_TRUE(next.complete);
  EXPECT_EQ(ParseEcho(next.output).worker, worker);
}

// More clients sending their requests a byte at a time than the pool has
// workers: each holds a worker until its deadline, but the pool keeps one
// more waiting, and a normal request is answered at once.
TEST(FastCgiPool, SlowClientsBeyondThePoolDoNotHoldUpANormalRequest) {
  ScratchDir box;
  Responder responder(box, {"--workers", "2"});
  ASSERT_TRUE(responder.WaitUntilReady(2));
  constexpr std::size_t kSlow = 4;  // twice the pool
  const std::string request = WholeRequest(QuickRequest("slow"), 10);
  std::vector<int> connections;
  std::vector<std::unique_ptr<Trickle>> slow;
  for (std::size_t i = 0; i < kSlow; ++i) {
    connections.push_back(ConnectUnix(responder.socket()));
    ASSERT_GE(connections.back(), 0);
    slow.push_back(std::make_unique<Trickle>(connections.back(), request, milliseconds(100)));
  }
  // Every slow client is held by a worker, and one more waits beside them.
  ASSERT_TRUE(WaitFor([&] { return ChildrenOf(responder.pid()).size() >= kSlow + 1; }, seconds(5)))
      << ChildrenOf(responder.pid()).size() << " workers";
  const Clock::time_point start = Clock::now();
  const Reply reply = FastCgiRequest(responder.socket(), QuickRequest("normal"), "abc");
  const auto latency = Clock::now() - start;
  EXPECT_TRUE(reply.complete);
  EXPECT_NE(reply.output.find("body 3\nabc"), std::string::npos);
  EXPECT_LT(latency, seconds(1));
  for (const auto& client : slow) {
    EXPECT_LT(client->sent(), request.size()) << "a slow client finished";
  }
  slow.clear();
  for (int fd : connections) close(fd);
}

TEST(FastCgiPool, AWorkerThatDiesIsReplacedAndTheOthersGoOnServing) {
  struct Case {
    const char* name;
    bool killedFromOutside;  // else it crashes in the middle of a request
  };
  for (const Case& c : {Case{"SIGKILL from outside", true}, Case{"abort in a request", false}}) {
    SCOPED_TRACE(c.name);
    ScratchDir box;
    Responder responder(box, {"--workers", "2"});
    ASSERT_TRUE(responder.WaitUntilReady(2));
    pid_t victim = 0;
    if (c.killedFromOutside) {
      victim = ParseEcho(FastCgiRequest(responder.socket(), QuickRequest()).output).worker;
      ASSERT_GT(victim, 0);
      kill(victim, SIGKILL);
    } else {
      const Reply cut = FastCgiRequest(responder.socket(), QuickRequest("crash"), "body");
      EXPECT_FALSE(cut.complete);
      victim = ParseEcho(cut.output).worker;
      ASSERT_GT(victim, 0);
    }
    // The other worker answers at once; the replacement comes within the
    // parent's pause for a worker that died young.
    EXPECT_TRUE(FastCgiRequest(responder.socket(), QuickRequest()).complete);
    ASSERT_TRUE(responder.WaitUntilReady(2));
    const std::vector<pid_t> workers = ChildrenOf(responder.pid());
    EXPECT_EQ(std::count(workers.begin(), workers.end(), victim), 0);
    for (int i = 0; i < 20; ++i) {
      EXPECT_TRUE(FastCgiRequest(responder.socket(), QuickRequest()).complete) << "request " << i;
    }
  }
}

// The sockets the responder's workers have open, from /proc: a worker
// waiting for a request holds the listening socket, one with a request in
// hand its connection too.
int WorkerSockets(pid_t responder) {
  int sockets = 0;
  for (pid_t worker : ChildrenOf(responder)) {
    std::error_code gone;
    const std::filesystem::path fds = "/proc/" + std::to_string(worker) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, gone)) {
      std::error_code unreadable;
      sockets += std::filesystem::read_symlink(fd.path(), unreadable).string().rfind("socket:", 0) == 0;
    }
  }
  return sockets;
}

// Waits until a worker holds a connection more than at rest: the worker
// accepts with SIGTERM held back, so the request is then in its hands.
bool WaitForRequestInHand(pid_t responder, int socketsAtRest) {
  const Clock::time_point deadline = Clock::now() + seconds(kChildTimeoutSeconds);
  while (WorkerSockets(responder) <= socketsAtRest) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(2));
  }
  return true;
}

TEST(FastCgiPool, ASlowRequestDoesNotHoldUpTheOthers) {
  ScratchDir box;
  Responder responder(box, {"--workers", "4"});
  ASSERT_TRUE(responder.WaitUntilReady(4));
  const int atRest = WorkerSockets(responder.pid());
  const Clock::time_point start = Clock::now();
  Reply slow;
  std::thread sleeper([&] { slow = FastCgiRequest(responder.socket(), QuickRequest("sleep=3")); });
  EXPECT_TRUE(WaitForRequestInHand(responder.pid(), atRest));

  constexpr int kClients = 3;
  constexpr int kEach = 20;
  std::atomic<int> answered{0};
  std::vector<std::thread> clients;
  std::vector<std::set<pid_t>> servedBy(kClients);
  const Clock::time_point quickStart = Clock::now();
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      for (int i = 0; i < kEach; ++i) {
        const Reply reply = FastCgiRequest(responder.socket(), QuickRequest(), "x");
        if (reply.complete) ++answered;
        servedBy[c].insert(ParseEcho(reply.output).worker);
      }
    });
  }
  for (std::thread& client : clients) client.join();
  const auto quickTime = Clock::now() - quickStart;
  sleeper.join();

  EXPECT_EQ(answered.load(), kClients * kEach);
  EXPECT_LT(quickTime, milliseconds(2000)) << "the quick requests waited for the slow one";
  EXPECT_TRUE(slow.complete);
  EXPECT_GE(Clock::now() - start, seconds(3));
  const pid_t sleeperWorker = ParseEcho(slow.output).worker;
  for (const std::set<pid_t>& workers : servedBy) EXPECT_EQ(workers.count(sleeperWorker), 0u);
}

TEST(FastCgiPool, SigtermLetsTheRequestInHandFinishThenStopsEverything) {
  ScratchDir box;
  Responder responder(box, {"--workers", "2"});
  ASSERT_TRUE(responder.WaitUntilReady(2));
  const std::vector<pid_t> workers = ChildrenOf(responder.pid());
  const int atRest = WorkerSockets(responder.pid());
  Reply slow;
  std::thread sleeper([&] {
    slow = FastCgiRequest(responder.socket(), QuickRequest("sleep=2"), "the body");
  });
  EXPECT_TRUE(WaitForRequestInHand(responder.pid(), atRest));
  EXPECT_EQ(responder.Stop(SIGTERM, seconds(10)), 0);
  sleeper.join();
  EXPECT_TRUE(slow.complete);
  EXPECT_NE(slow.output.find("body 8\nthe body"), std::string::npos);
  for (pid_t worker : workers) EXPECT_FALSE(ProcessRuns(worker)) << worker;
  EXPECT_FALSE(std::filesystem::exists(responder.socket()));
}

TEST(FastCgiPool, ASecondSignalEndsABusyWorkerAtOnce) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  Reply slow;
  std::thread sleeper([&] { slow = FastCgiRequest(responder.socket(), QuickRequest("sleep=30")); });
  std::this_thread::sleep_for(milliseconds(300));
  responder.Signal(SIGTERM);
  std::this_thread::sleep_for(milliseconds(300));
  const Clock::time_point second = Clock::now();
  EXPECT_EQ(responder.Stop(SIGINT, seconds(5)), 0);
  EXPECT_LT(Clock::now() - second, seconds(3));
  sleeper.join();
  EXPECT_FALSE(slow.complete);
}

// A shell starts a background command with SIGINT ignored, and a careless
// starter may leave SIGCHLD ignored: neither keeps the pool from noticing.
TEST(FastCgiPool, SignalsThatTheStarterIgnoredStillWork) {
  ScratchDir box;
  const std::string socketPath = box.path("fcgi.sock");
  const pid_t pool = fork();
  if (pool == 0) {
    signal(SIGINT, SIG_IGN);
    signal(SIGCHLD, SIG_IGN);
    execl(VELLUMO_ECHO_RESPONDER, VELLUMO_ECHO_RESPONDER, "--fastcgi", socketPath.c_str(),
          "--workers", "1", static_cast<char*>(nullptr));
    _exit(121);
  }
  Reply reply;
  for (int attempt = 0; attempt < 100 && !reply.complete; ++attempt) {
    std::this_thread::sleep_for(milliseconds(20));
    reply = FastCgiRequest(socketPath, QuickRequest());
  }
  ASSERT_TRUE(reply.complete);
  kill(ParseEcho(reply.output).worker, SIGKILL);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(FastCgiRequest(socketPath, QuickRequest()).complete) << "the dead worker was not replaced";
  kill(pool, SIGINT);
  EXPECT_EQ(WaitForExit(pool, seconds(10)), 0);
}

TEST(FastCgiPool, AWorkerIsReplacedAfterItsLastRequest) {
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1", "--max-requests", "4"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  std::set<pid_t> workers;
  for (int i = 0; i < 12; ++i) {
    const Reply reply = FastCgiRequest(responder.socket(), QuickRequest());
    ASSERT_TRUE(reply.complete) << "request " << i;
    workers.insert(ParseEcho(reply.output).worker);
  }
  EXPECT_EQ(workers.size(), 3u);
}

// The measure of a leak: a worker's resident memory after warming up, and
// after a hundred thousand requests more, each with a body and parameters.
TEST(FastCgiPool, AWorkersMemoryDoesNotGrowOverAHundredThousandRequests) {
#if defined(VELLUMO_RESPONDER_SANITIZED)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; leaks show at the worker's exit";
#endif
  ScratchDir box;
  Responder responder(box, {"--workers", "1", "--max-workers", "1"});
  ASSERT_TRUE(responder.WaitUntilReady(1));
  Params params = QuickRequest("book=Family&pos=7");
  for (int i = 0; i < 20; ++i) params.push_back({"HTTP_X_" + std::to_string(i), std::string(100, 'v')});
  const std::string body(4000, 'b');
  const auto serve = [&](int count) {
    for (int i = 0; i < count; ++i) {
      if (!FastCgiRequest(responder.socket(), params, body).complete) return false;
    }
    return true;
  };
  ASSERT_TRUE(serve(2000));
  const pid_t worker = ChildrenOf(responder.pid()).at(0);
  const long warm = ResidentKiB(worker);
  ASSERT_TRUE(serve(100000));
  const long after = ResidentKiB(worker);
  EXPECT_EQ(ChildrenOf(responder.pid()), std::vector<pid_t>{worker});
  std::printf("worker resident memory: %ld KiB after warming up, %ld KiB 100,000 requests later\n",
              warm, after);
  EXPECT_LE(after - warm, 64) << "KiB grown";
}

// A process manager (spawn-fcgi, systemd, lighttpd's bin-path, mod_fcgid)
// hands the listening socket over as standard input and gives no address.
TEST(FastCgiStart, ServesTheListeningSocketOnStandardInput) {
  ScratchDir box;
  const std::string path = box.path("handed.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listening, 16), 0);
  const pid_t manager = fork();
  if (manager == 0) {
    dup2(listening, 0);
    close(listening);
    execl(VELLUMO_ECHO_RESPONDER, VELLUMO_ECHO_RESPONDER, "--workers", "1",
          static_cast<char*>(nullptr));
    _exit(121);
  }
  close(listening);
  Reply reply;
  for (int attempt = 0; attempt < 100 && !reply.complete; ++attempt) {
    reply = FastCgiRequest(path, QuickRequest(), "handed");
    if (!reply.complete) std::this_thread::sleep_for(milliseconds(20));
  }
  EXPECT_TRUE(reply.complete);
  EXPECT_NE(reply.output.find("body 6\nhanded"), std::string::npos);
  kill(manager, SIGTERM);
  EXPECT_EQ(WaitForExit(manager, seconds(10)), 0);
}

// A socket path that a running responder answers on is not taken over; a
// socket left behind by one that is gone is.
TEST(FastCgiStart, TakesOverALeftSocketButNotOneInUse) {
  ScratchDir box;
  Responder first(box, {"--workers", "1"});
  ASSERT_TRUE(first.WaitUntilReady(1));
  {
    Responder second(box, {"--workers", "1"});
    EXPECT_EQ(second.Stop(0, seconds(10)), 1);  // signal 0: only waits
  }
  EXPECT_TRUE(FastCgiRequest(first.socket(), QuickRequest()).complete);
  // Killed outright, it has no chance to remove its socket; its idle worker
  // follows it.
  const pid_t worker = ChildrenOf(first.pid()).at(0);
  ASSERT_EQ(first.Stop(SIGKILL, seconds(10)), kKilled);
  for (int i = 0; i < 500 && ProcessRuns(worker); ++i) std::this_thread::sleep_for(milliseconds(10));
  ASSERT_FALSE(ProcessRuns(worker));
  ASSERT_TRUE(std::filesystem::exists(first.socket()));
  Responder third(box, {"--workers", "1"});
  ASSERT_TRUE(third.WaitUntilReady(1));
  EXPECT_TRUE(FastCgiRequest(third.socket(), QuickRequest()).complete);
}

// A query without '=' reaches a CGI program as its arguments: a request
// that spells the options must not start a server.
// A loopback port is given as a numeric address; a host name is refused
// with a message rather than looked up.
TEST(FastCgiStart, ListensOnANumericAddressAndRefusesAName) {
  ScratchDir box;
  const auto startOn = [](const std::string& address) {
    const pid_t child = fork();
    if (child == 0) {
      execl(VELLUMO_ECHO_RESPONDER, VELLUMO_ECHO_RESPONDER, "--fastcgi", address.c_str(), "--workers",
            "1", static_cast<char*>(nullptr));
      _exit(121);
    }
    return child;
  };
  EXPECT_EQ(WaitForExit(startOn("localhost:9"), seconds(10)), 1);
  // A port the system has just handed out and taken back, which another
  // program may take before the responder binds it: then the responder
  // ends, and the test tries again with another port.
  const auto freePort = [] {
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof any;
    const bool bound = bind(probe, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
                       getsockname(probe, reinterpret_cast<sockaddr*>(&any), &size) == 0;
    close(probe);
    return bound ? std::to_string(ntohs(any.sin_port)) : std::string();
  };
  pid_t server = -1;
  bool ended = true;  // the last responder started ended: its port was taken
  CgiFcgiRun run;
  for (int attempt = 0; attempt < 10 && ended; ++attempt) {
    const std::string port = freePort();
    ASSERT_FALSE(port.empty()) << "no loopback port to be had";
    const std::string address = "127.0.0.1:" + port;
    server = startOn(address);
    ended = false;
    const Clock::time_point deadline = Clock::now() + seconds(kChildTimeoutSeconds);
    while (run.exitStatus != 0 && Clock::now() < deadline) {
      if (WaitForExit(server, milliseconds(20)) != kStillRunning) {
        ended = true;
        break;
      }
      run = RunCgiFcgi(box, address, QuickRequest(), "");
    }
  }
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.output.compare(0, kHeadStart.size(), kHeadStart), 0) << run.output.substr(0, 200);
  ASSERT_FALSE(ended);
  kill(server, SIGTERM);
  EXPECT_EQ(WaitForExit(server, seconds(10)), 0);
}

TEST(FastCgiStart, ArgumentsOfACgiRequestStartNothing) {
  ScratchDir box;
  const std::string socketPath = box.path("never.sock");
  const pid_t child = fork();
  if (child == 0) {
    setenv("GATEWAY_INTERFACE", "CGI/1.1", 1);
    setenv("QUERY_STRING", "--fastcgi+never.sock", 1);
    execl(VELLUMO_ECHO_RESPONDER, VELLUMO_ECHO_RESPONDER, "--fastcgi", socketPath.c_str(),
          static_cast<char*>(nullptr));
    _exit(121);
  }
  EXPECT_EQ(WaitForExit(child, seconds(10)), 3);  // the echo responder's "not a FastCGI start"
  EXPECT_FALSE(std::filesystem::exists(socketPath));
}

}  // namespace
}  // namespace vtest
