#pragma once
// The process environment and standard input, where the web server hands
// over a request under CGI. main reads them once, into the request's value
// (cgi/cgi_request.h); nothing after it looks at them.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo {

// Every variable of the process environment, in its order: "NAME=value"
// split at the first '='. An entry without '=' is passed over.
std::vector<std::pair<std::string, std::string>> ProcessEnvironment();

// Reads from standard input: up to size bytes into buffer, the number read,
// 0 at its end or on an error.
std::size_t ReadStandardInput(char* buffer, std::size_t size);

// Writes the bytes to standard output, and hands them over.
void WriteStandardOutput(std::string_view bytes);
void FlushStandardOutput();

}  // namespace vellumo
