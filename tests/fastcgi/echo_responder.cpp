// A FastCGI responder for the tests of the FastCGI layer, and for trying a
// web server's FastCGI configuration by hand: it answers every request with
// the request's parameters and body. Not part of the shipped program.
//
//   echo_responder [--fastcgi ADDRESS] [--workers N] [--max-requests N]
//
// The answer, as a CGI program would print it:
//
//   Content-Type: application/octet-stream
//   X-Worker: <the worker's process id>
//   X-Directory: <the worker's working directory>
//   <empty line>
//   params <count>
//   NAME=VALUE            (one line each, in the order they came)
//   body <size>
//   <the body's bytes, unchanged>
//
// The query steers it: "sleep=N" waits N seconds first, "status=N" ends the
// request with that status, "crash" ends the worker with SIGABRT in the middle
// of the request, "noread" leaves the body unread (and answers "body 0").
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fastcgi.h"
#include "platform/process.h"

namespace {

using vellumo::FastCgiExchange;

constexpr std::size_t kReadPiece = 1000;  // small, so a body takes many reads

std::string QueryOf(const FastCgiExchange& exchange) {
  for (const auto& [name, value] : exchange.environment) {
    if (name == "QUERY_STRING") return value;
  }
  return std::string();
}

// The number after "name=" in the query, or fallback.
int QueryNumber(const std::string& query, std::string_view name, int fallback) {
  const std::string key = std::string(name) + "=";
  const std::size_t at = query.find(key);
  if (at == std::string::npos) return fallback;
  return std::atoi(query.c_str() + at + key.size());
}

int Echo(FastCgiExchange& exchange) {
  const std::string query = QueryOf(exchange);
  vellumo::SleepSeconds(QueryNumber(query, "sleep", 0));
  std::string body;
  char piece[kReadPiece];
  const bool read = query.find("noread") == std::string::npos;
  for (std::size_t got; read && (got = vellumo::ReadRequestBody(exchange, piece, sizeof piece)) > 0;) {
    body.append(piece, got);
  }
  char directory[4096] = "";
  if (getcwd(directory, sizeof directory) == nullptr) directory[0] = '\0';
  std::string answer = "Content-Type: application/octet-stream\r\nX-Worker: " +
                       std::to_string(getpid()) + "\r\nX-Directory: " + directory + "\r\n\r\n";
  answer += "params " + std::to_string(exchange.environment.size()) + "\n";
  for (const auto& [name, value] : exchange.environment) answer += name + "=" + value + "\n";
  answer += "body " + std::to_string(body.size()) + "\n";
  // The head leaves first and alone, so a crash below cuts an answer in two.
  vellumo::WriteAnswer(exchange, answer);
  vellumo::FlushAnswer(exchange);
  if (query.find("crash") != std::string::npos) abort();
  for (std::size_t at = 0; at < body.size(); at += kReadPiece) {
    vellumo::WriteAnswer(exchange, std::string_view(body).substr(at, kReadPiece));
  }
  return QueryNumber(query, "status", 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (!vellumo::StartedAsFastCgi(argc, argv)) {
    std::fputs("echo_responder: not started as a FastCGI responder\n", stderr);
    return 3;
  }
  vellumo::FastCgiOptions options;
  std::string problem;
  if (!vellumo::ParseFastCgiOptions(argc, argv, options, problem)) {
    std::fprintf(stderr, "echo_responder: %s\n", problem.c_str());
    return 2;
  }
  return vellumo::ServeFastCgi(options, Echo);
}
