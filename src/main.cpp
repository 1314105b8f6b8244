// Vellumo: one HTTP request, one run. The request driver is in request.cpp.
// Started from a command line with --export or --import, the program is the
// owner's tool for a book's entries instead (book_transfer.cpp); started
// with a listening socket (or --fastcgi), it is a FastCGI responder that
// answers request after request with the same driver (platform/fastcgi.h).
//
// main is the only place that reads the process environment and standard
// input and writes standard output: it builds each request's value and its
// output, and hands them to RunRequest.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "driver/commands.h"
#include "cgi/cgi_request.h"
#include "platform/environment.h"
#include "platform/fastcgi.h"
#include "driver/run_request.h"
#include "text/format.h"
#include "text/output.h"

namespace {

using vellumo::CgiRequest;
using vellumo::Output;

// A FastCGI worker answers with the same driver; the request's parameters
// stand for the environment and its streams for standard input and output.
int AnswerFastCgi(vellumo::FastCgiExchange& exchange, std::string_view executablePath) {
  CgiRequest request = vellumo::MakeCgiRequest(
      std::move(exchange.environment),
      [&exchange](char* buffer, std::size_t size) {
        return vellumo::ReadRequestBody(exchange, buffer, size);
      });
  request.sharedProcess = true;
  Output out(vellumo::OutputSink{
      [&exchange](std::string_view bytes) { vellumo::WriteAnswer(exchange, bytes); },
      [&exchange]() { vellumo::FlushAnswer(exchange); }});
  return vellumo::RunRequest(request, out, executablePath);
}

// What "--help" prints: the program's three ways of running, each with its
// options. It answers at once, before anything else is read: started from a
// shell without a web server's variables the program would otherwise take
// itself for a CGI request made by hand.
constexpr std::string_view kCgiUsage =
    "Usage: %s\n"
    "Run by a web server as a CGI program (Apache httpd, lighttpd, nginx with\n"
    "fcgiwrap), it answers the one request its environment describes: a\n"
    "book's page, a post, the administration. The books live beside the\n"
    "program; ?help shows the help page.\n\n";
constexpr std::string_view kHelpUsage = "       %s --help   prints this text\n";

bool IsHelpCommand(const std::vector<std::string_view>& args, const CgiRequest& request) {
  return args.size() == 2 && (args[1] == "--help" || args[1] == "-h") &&
         !vellumo::IsStartedByWebServer(request);
}

int PrintUsage(std::string_view program) {
  const std::string usage = vellumo::Format(kCgiUsage, program) +
                            vellumo::Format(vellumo::kFastCgiUsage, program) + "\n" +
                            vellumo::Format(vellumo::kBookTransferUsage, program, program) + "\n" +
                            vellumo::Format(kHelpUsage, program);
  std::fwrite(usage.data(), 1, usage.size(), stdout);
  return 0;
}

int ServeFastCgi(int argc, char** argv) {
  vellumo::FastCgiOptions options;
  std::string problem;
  const std::string program = argc > 0 && argv[0] != nullptr ? argv[0] : "Vellumo";
  if (!vellumo::ParseFastCgiOptions(argc, argv, options, problem)) {
    std::fprintf(stderr, "%s: %s\n%s", program.c_str(), problem.c_str(),
                 vellumo::Format(vellumo::kFastCgiUsage, program).c_str());
    return 2;
  }
  return vellumo::ServeFastCgi(options, [&program](vellumo::FastCgiExchange& exchange) {
    return AnswerFastCgi(exchange, program);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (vellumo::StartedAsFastCgi(argc, argv)) return ServeFastCgi(argc, argv);
  const CgiRequest request =
      vellumo::MakeCgiRequest(vellumo::ProcessEnvironment(), vellumo::ReadStandardInput);
  const std::vector<std::string_view> args(argv, argv + argc);
  if (IsHelpCommand(args, request)) return PrintUsage(args[0]);
  if (vellumo::IsBookTransferCommand(args, request)) return vellumo::RunBookTransfer(args);
  Output out(vellumo::OutputSink{vellumo::WriteStandardOutput, vellumo::FlushStandardOutput});
  const std::string_view executablePath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  return vellumo::RunRequest(request, out, executablePath);
}
