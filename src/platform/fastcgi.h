#pragma once
// Vellumo as a FastCGI responder: the same executable, started by a process
// manager (systemd socket activation, spawn-fcgi, lighttpd's bin-path,
// Apache's mod_fcgid) with a listening socket as standard input, or by hand
// with --fastcgi ADDRESS, answers many requests per process instead of one.
//
// A parent process holds the listening socket and keeps a pool of worker
// processes, each of which accepts on the shared socket and answers one
// request at a time, so that a slow request (a mail alert, a compaction)
// holds up one worker and never the others. The parent replaces a worker
// that dies, however it dies, and on SIGTERM or SIGINT lets every worker
// finish the request in hand before it stops.
//
// Slow clients. A worker holds a connection from the moment it takes it, and
// a client (or a web server passing on a slow client, as Apache's
// mod_proxy_fcgi does with a body) can send a request as slowly as it
// likes. Two things keep that from stopping the guestbook:
//
//   - Deadlines. A request's parameters must have come within 10 seconds of
//     its connection, and its body within 60 seconds of its parameters
//     (--params-timeout, --body-timeout): a 1 MiB form at 18 KiB/s makes it.
//     A request whose parameters are late is dropped; one whose body is late
//     is answered "408 Request Timeout". Either way the worker moves on.
//   - A spare worker. The workers mark themselves busy in memory they share
//     with the parent, and the one that takes the last idle slot tells the
//     parent, which starts one more worker at once, up to four times the
//     pool (--max-workers). An extra worker ends once it has been idle for
//     30 seconds. So however many clients are sending slowly, up to that
//     cap, a worker is waiting for the next request, and the deadlines free
//     the held ones again.
//
// A request is read in two steps. The begin record and the parameters (at
// most 1 MiB) are read first by this layer, record by record, and their
// name and value lengths checked: libfcgi trusts those lengths, and a pair
// whose sum overflows an int makes it abort. Only a request that passes is
// handed to libfcgi, which reads the parameters again from a copy in memory
// and then the body and the answer over the connection. Each connection
// carries one request (FCGI_KEEP_CONN is not honoured), and management
// records (FCGI_GET_VALUES) are not answered; no web server needs either.
//
// The request handling itself knows nothing of FastCGI: it gets the
// request's parameters, reads the body and writes the answer through a
// FastCgiExchange, exactly as a CGI run gets its environment, reads standard
// input and writes standard output.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct FCGX_Stream;  // libfcgi's stream; only fastcgi.cpp looks inside

namespace vellumo {

// One request as a FastCGI worker holds it.
struct FastCgiExchange {
  // The request's parameters, in the order the web server sent them: what a
  // CGI run finds in its environment (REQUEST_METHOD, QUERY_STRING, ...).
  std::vector<std::pair<std::string, std::string>> environment;
  // The request's streams, read and written only through the functions below.
  FCGX_Stream* body = nullptr;
  FCGX_Stream* answer = nullptr;
  // nginx stops sending a body once the answer has begun, so the first byte
  // of an answer waits until the body has been taken to its end. What the
  // request had not read by then is kept here (up to kHeldBodyLimit) for
  // reads that come later.
  std::string heldBody;
  std::size_t heldRead = 0;
  // The body's length as CONTENT_LENGTH gives it (0 when absent), and the
  // bytes taken from the connection so far.
  std::size_t bodyAnnounced = 0;
  std::size_t bodyTaken = 0;
  bool bodyEnded = false;
  // The rest of the body was too long to keep, and was left unread: the
  // connection is closed after the answer rather than read to its end.
  bool bodyCut = false;
  // The body did not come in whole by its deadline: the answer is "408
  // Request Timeout", whatever the request would have written.
  bool timedOut = false;
  bool answerStarted = false;
};

// The most of an unread body kept when an answer begins before the request
// has read its body. A longer rest is not read at all: its request is
// answered and its connection closed.
constexpr std::size_t kHeldBodyLimit = 1024 * 1024;

// Reads up to size bytes of the request body into buffer; the number read.
// 0 at the body's end, and also when the web server breaks off the request:
// compare what came with CONTENT_LENGTH, as a CGI run does with standard
// input.
std::size_t ReadRequestBody(FastCgiExchange& exchange, char* buffer, std::size_t size);

// Writes bytes of the answer: header lines, the empty line and the body,
// exactly as a CGI run writes them to standard output. The bytes may wait in
// a buffer until FlushAnswer or the end of the request. False once the web
// server has gone away (the rest of the answer is then dropped).
bool WriteAnswer(FastCgiExchange& exchange, std::string_view bytes);

// Hands what the answer has buffered to the web server now.
bool FlushAnswer(FastCgiExchange& exchange);

// Answers one request completely through the exchange and returns the exit
// status a CGI run would have ended with (0 or 1). The status goes back to
// the web server in the end-of-request record; nothing else depends on it.
// A handler never ends the process: the worker serves the next request.
using FastCgiAnswer = std::function<int(FastCgiExchange& exchange)>;

// The deadlines of a request, in seconds (see the top of this file).
constexpr int kDefaultParamsSeconds = 10;
constexpr int kDefaultBodySeconds = 60;

struct FastCgiOptions {
  // Where to listen: empty for the listening socket on standard input; a
  // Unix socket path ("/run/vellumo/vellumo.sock", or "unix:" followed by
  // one); or a loopback address and port ("127.0.0.1:9000", "[::1]:9000").
  std::string address;
  // Worker processes; 0 picks two per processor.
  int workers = 0;
  // The most worker processes at once, extra ones included; 0 picks four
  // times the pool, and a value below the pool is the pool.
  int maxWorkers = 0;
  // A worker that has answered this many requests ends and the parent starts
  // a fresh one in its place; 0 never. A safety net for anything a request
  // leaves behind in its process.
  long maxRequestsPerWorker = 0;
  // How long a request's parameters may take from its connection, and its
  // body from its parameters.
  int paramsSeconds = kDefaultParamsSeconds;
  int bodySeconds = kDefaultBodySeconds;
};

// The command-line options, for a usage message.
inline constexpr std::string_view kFastCgiUsage =
    "Usage: %s [--fastcgi ADDRESS] [--workers N] [--max-workers N] [--max-requests N]\n"
    "          [--params-timeout SECONDS] [--body-timeout SECONDS]\n"
    "Answers FastCGI requests on the listening socket that is standard input\n"
    "or, with --fastcgi, on ADDRESS: a Unix socket path, 127.0.0.1:PORT or\n"
    "[::1]:PORT. --workers sets the number of worker processes (two per\n"
    "processor unless given); while all of them are busy, extra ones start, up\n"
    "to --max-workers in all (four times --workers unless given);\n"
    "--max-requests replaces a worker after that many requests. A request's\n"
    "parameters must come within --params-timeout seconds (10) of its\n"
    "connection, its body within --body-timeout seconds (60) of them.\n";

// Whether this start is one as a FastCGI responder: standard input is a
// listening socket, or the arguments ask for one (--fastcgi and the other
// options above) and the environment is not a web server's. A CGI request
// can never pass that test: a query without '=' reaches a CGI program as its
// arguments, so "?--fastcgi+/tmp/x" must not make a request into a server.
bool StartedAsFastCgi(int argc, char** argv);

// Reads the options after the program's path into options; false, with the
// reason in problem, for an unknown option, a missing or bad value.
bool ParseFastCgiOptions(int argc, char** argv, FastCgiOptions& options, std::string& problem);

// Listens, starts the workers and answers requests until SIGTERM or SIGINT,
// then waits for the requests in hand and returns 0. Returns 1 at once, with
// a line on standard error, when it cannot listen. Only the parent returns:
// each worker is a fork of the caller that calls answer for its requests and
// ends with exit (so atexit handlers and static destructors run there, and
// whatever the caller set up before the call is in every worker).
int ServeFastCgi(const FastCgiOptions& options, const FastCgiAnswer& answer);

}  // namespace vellumo
