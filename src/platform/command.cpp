#include "platform/command.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace vellumo {
namespace {

constexpr int kExecFailedStatus = 127;  // what a shell reports for a command it cannot run

bool IsShellSpecial(char c) {
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F || kShellSpecialCharacters.find(c) != std::string_view::npos;
}

// In the child, before the shell starts: standard input, output and error all
// on /dev/null.
void AttachNullDevice() {
  const int null = open("/dev/null", O_RDWR);
  if (null < 0) _exit(kExecFailedStatus);
  for (int stream = 0; stream <= 2; ++stream) {
    if (dup2(null, stream) < 0) _exit(kExecFailedStatus);
  }
  if (null > 2) close(null);
}

}  // namespace

std::string WithoutShellSpecials(std::string_view value) {
  std::string plain;
  plain.reserve(value.size());
  for (char c : value) {
    if (!IsShellSpecial(c)) plain += c;
  }
  return plain;
}

int RunCommandLine(const std::string& commandLine) {
  // The child ends through exec or _exit, never through exit(): the part of
  // the page still buffered in this process is not written twice.
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    AttachNullDevice();
    execl("/bin/sh", "sh", "-c", commandLine.c_str(), static_cast<char*>(nullptr));
    _exit(kExecFailedStatus);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace vellumo
