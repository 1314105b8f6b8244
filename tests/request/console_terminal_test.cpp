// A console start on a real terminal: the banner is coloured and the program
// waits for a key, and only for a key. The program runs on a pseudo-terminal
// that this test drives like a person at the keyboard.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "product_version.h"
#include "request_harness.h"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void RunOnTerminal(const std::string& terminal, const vtest::Sandbox& box) {
  setsid();
  int fd = open(terminal.c_str(), O_RDWR);
  if (fd < 0 || chdir(box.dir().c_str()) != 0) _exit(127);
  dup2(fd, 0);
  dup2(fd, 1);
  dup2(fd, 2);
  std::string exe = box.executablePath();
  char* argv[] = {exe.data(), nullptr};
  char path[] = "PATH=/usr/bin:/bin";
  char asan[] = "ASAN_OPTIONS=detect_leaks=1";
  char* envp[] = {path, asan, nullptr};
  execve(exe.c_str(), argv, envp);
  _exit(127);
}

// Reads what the program wrote until the text holds `until` or the terminal
// closes; false when neither happens in time.
bool ReadUntil(int master, std::string& text, const std::string& until, Clock::time_point deadline) {
  while (until.empty() || text.find(until) == std::string::npos) {
    int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    pollfd fds{master, POLLIN, 0};
    if (left <= 0 || poll(&fds, 1, left) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return until.empty();  // the program has closed the terminal
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(ConsoleTerminal, ColouredBannerWaitsForOneKey) {
  vtest::Sandbox box;
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminal can be had here";
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) RunOnTerminal(terminal, box);

  auto deadline = Clock::now() + std::chrono::seconds(20);
  std::string screen;
  bool prompted = ReadUntil(master, screen, "Press a key...", deadline);
  EXPECT_TRUE(prompted) << screen;
  EXPECT_NE(screen.find("\x1b[0;97;44mVellumo " + vtest::kVersion +
                        " - by the Vellumo developers 2026"),
            std::string::npos);
  EXPECT_NE(screen.find("\x1b[0;91;49m"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[0m\r\nVisit https://vellumo.org/"), std::string::npos);

  // Still waiting a while later; one key ends the run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0);
  ASSERT_EQ(write(master, "x", 1), 1);
  ReadUntil(master, screen, "", deadline);
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (Clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end after a key";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  // An echoed key would follow the prompt (the banner's own texts hold an x).
  EXPECT_EQ(screen.find('x', screen.find("Press a key...")), std::string::npos)
      << "the key was echoed";
  close(master);
}

}  // namespace
