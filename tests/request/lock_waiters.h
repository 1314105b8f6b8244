#pragma once
// Seeing requests wait at a lock that a test holds. The program asks for its
// locks without blocking and pauses between tries, so the kernel lists no
// waiter (no "->" line in /proc/locks); but a run of the sandbox's program
// (a CGI run or a FastCGI worker) that has a lock's file open while the test
// holds the lock can only be waiting for it. A test that starts requests
// against a held lock waits for this, and so knows that they met there.

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "request_harness.h"

namespace vtest {

// The target of a /proc link, or "" when it cannot be read (the process
// ended meanwhile, or is not ours to look at).
inline std::string LinkTarget(const std::filesystem::path& link) {
  std::error_code failed;
  const std::filesystem::path target = std::filesystem::read_symlink(link, failed);
  return failed ? std::string() : target.string();
}

// How many runs of the sandbox's program have one of the files open.
inline int ProgramsHolding(const Sandbox& box, const std::vector<std::string>& names) {
  namespace fs = std::filesystem;
  std::set<std::string> files;
  for (const std::string& name : names) files.insert(fs::weakly_canonical(box.path(name)).string());
  const std::string program = fs::weakly_canonical(box.executablePath()).string();
  int holding = 0;
  std::error_code failed;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", failed)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    if (LinkTarget(process.path() / "exe") != program) continue;
    std::error_code gone;
    for (const fs::directory_entry& fd : fs::directory_iterator(process.path() / "fd", gone)) {
      if (files.count(LinkTarget(fd.path())) != 0) {
        ++holding;
        break;
      }
    }
  }
  return holding;
}

// Waits until count runs of the program have one of the files open (the
// test holding their locks), or the time is up; whether they did.
inline bool WaitForProgramsAt(const Sandbox& box, const std::vector<std::string>& names, int count,
                              std::chrono::seconds within = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (ProgramsHolding(box, names) < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vtest
