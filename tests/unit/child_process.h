#pragma once
// Running part of a test in a child process: for work that must run as
// another user, under a resource limit, many times at once, or be killed.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <vector>

namespace vellumo {

// Starts the body in a child process, which exits with the body's result.
inline pid_t StartChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  pid_t child = fork();
  if (child == 0) _exit(body());
  return child;
}

// The child's exit status; -1 when it did not exit normally.
inline int WaitForChild(pid_t child) {
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Runs the body in a child process and gives its exit status (-1 when it did
// not exit normally).
inline int RunInChild(const std::function<int()>& body) {
  return WaitForChild(StartChild(body));
}

// Holds children back until all of them are started, so that they race.
class StartGate {
 public:
  StartGate() {
    if (pipe(ends_) != 0) ends_[0] = ends_[1] = -1;
  }
  ~StartGate() {
    for (int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  StartGate(const StartGate&) = delete;
  StartGate& operator=(const StartGate&) = delete;

  // In a child: returns once the parent opens the gate.
  void Wait() {
    close(ends_[1]);
    char byte;
    while (read(ends_[0], &byte, 1) < 0) {
    }
  }
  // In the parent: lets every waiting child go.
  void Open() {
    close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
};

// Runs the body in that many children, which all start together once every
// one of them exists, so that they race; gives their exit statuses in order.
inline std::vector<int> RunTogether(int children, const std::function<int(int)>& body) {
  StartGate gate;
  std::vector<pid_t> started;
  for (int c = 0; c < children; ++c) {
    started.push_back(StartChild([&, c] {
      gate.Wait();
      return body(c);
    }));
  }
  gate.Open();
  std::vector<int> statuses;
  for (pid_t child : started) statuses.push_back(WaitForChild(child));
  return statuses;
}

// As root, a child first becomes an ordinary user, because root may write
// into read-only directories and read unreadable files. False when it cannot.
inline bool BecomeOrdinaryUser() {
  constexpr uid_t kNobody = 65534;
  return geteuid() != 0 || (setgid(kNobody) == 0 && setuid(kNobody) == 0);
}

}  // namespace vellumo
