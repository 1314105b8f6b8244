#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "child_process.h"
#include "platform/command.h"
#include "scratch_dir.h"

namespace vellumo {
namespace {

TEST(RunCommandLine, RunsThroughTheShellAndGivesTheExitStatus) {
  ScratchDir box;
  EXPECT_EQ(RunCommandLine("echo one > '" + box.path("out") + "'; exit 3"), 3);
  EXPECT_EQ(box.read("out"), "one\n");
  EXPECT_EQ(RunCommandLine("kill -9 $$"), -1);
  EXPECT_EQ(RunCommandLine("/no/such/program"), 127);
}

// The page goes to the web server on standard output, and the request body
// arrives on standard input from a server that keeps it open: the command
// may neither write into the one nor wait on the other. A child process
// stands in for the request, with a pipe as standard output and a pipe that
// no one ever writes or closes as standard input.
TEST(RunCommandLine, NeitherWritesToThePageNorReadsTheRequest) {
  ScratchDir box;
  int page[2];
  int request[2];
  ASSERT_EQ(pipe(page), 0);
  ASSERT_EQ(pipe(request), 0);
  const pid_t child = StartChild([&] {
    alarm(20);  // a command left waiting ends the child, and the test fails
    dup2(page[1], 1);
    dup2(request[0], 0);
    for (int end : {page[0], page[1], request[0], request[1]}) close(end);
    std::fputs("page-before ", stdout);
    const int status = RunCommandLine("echo leaked; echo leaked >&2; cat > '" + box.path("in") + "'");
    std::fputs("page-after", stdout);
    std::fflush(stdout);
    return status;
  });
  close(page[1]);
  close(request[0]);
  // The child ends first (at the latest by its alarm); closing the request
  // then lets a command that did wait on it end too, so the page reaches
  // its end either way.
  const int status = WaitForChild(child);
  close(request[1]);
  std::string seen;
  char block[256];
  for (ssize_t got; (got = read(page[0], block, sizeof block)) > 0;) {
    seen.append(block, static_cast<std::size_t>(got));
  }
  close(page[0]);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(seen, "page-before page-after");  // written once, nothing of the command's
  EXPECT_EQ(box.read("in"), "");
}

}  // namespace
}  // namespace vellumo
