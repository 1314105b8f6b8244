/*
 * Reads the process environment and standard input, and writes standard output, through environ
 * and the C stdio streams.
 */
#include "platform/environment.h"

#include <unistd.h>

#include <cstdio>
#include <string_view>

namespace vellumo {

std::vector<std::pair<std::string, std::string>> ProcessEnvironment() {
  std::vector<std::pair<std::string, std::string>> variables;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // Only the first '=' splits, so "A=b=c" gives the name "A" and the value "b=c".
    const std::size_t equals = variable.find('=');
    if (equals == std::string_view::npos) continue;
    variables.emplace_back(std::string(variable.substr(0, equals)),
                           std::string(variable.substr(equals + 1)));
  }
  return variables;
}

std::size_t ReadStandardInput(char* buffer, std::size_t size) {
  // fread gives fewer bytes at the end and on an error alike, without telling which.
  return std::fread(buffer, 1, size, stdin);
}

void WriteStandardOutput(std::string_view bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

void FlushStandardOutput() { std::fflush(stdout); }

}  // namespace vellumo
