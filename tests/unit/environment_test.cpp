#include "platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "cgi/cgi_request.h"

namespace vellumo {
namespace {

// The request's value reads what the process environment held: absent is
// not empty, a value keeps every '=' after the first, and names may be
// looked up without regard to case.
TEST(Environment, TheRequestReadsTheProcessEnvironment) {
  setenv("VELLUMO_TEST_EMPTY", "", 1);
  setenv("Vellumo_Test_Mixed", "a=b", 1);
  unsetenv("VELLUMO_TEST_ABSENT");
  const CgiRequest request = MakeCgiRequest(ProcessEnvironment(), nullptr);

  EXPECT_EQ(request.Env("VELLUMO_TEST_EMPTY"), std::optional<std::string_view>(""));
  EXPECT_EQ(request.Env("VELLUMO_TEST_ABSENT"), std::nullopt);
  EXPECT_EQ(request.Env("VELLUMO_TEST_MIXED"), std::nullopt);
  EXPECT_EQ(request.Env("Vellumo_Test_Mixed"), std::optional<std::string_view>("a=b"));
  EXPECT_EQ(request.Env(""), std::nullopt);


  unsetenv("VELLUMO_TEST_EMPTY");
  unsetenv("Vellumo_Test_Mixed");
}

}  // namespace
}  // namespace vellumo
