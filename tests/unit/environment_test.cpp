#include "platform/environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace vellumo {
namespace {

TEST(Environment, AbsentIsNotEmptyAndNamesMayIgnoreCase) {
  setenv("VELLUMO_TEST_EMPTY", "", 1);
  setenv("Vellumo_Test_Mixed", "a=b", 1);
  unsetenv("VELLUMO_TEST_ABSENT");

  EXPECT_EQ(GetEnvironment("VELLUMO_TEST_EMPTY"), std::optional<std::string>(""));
  EXPECT_EQ(GetEnvironment("VELLUMO_TEST_ABSENT"), std::nullopt);
  EXPECT_EQ(GetEnvironment("VELLUMO_TEST_MIXED"), std::nullopt);
  EXPECT_EQ(GetEnvironment("Vellumo_Test_Mixed"), std::optional<std::string>("a=b"));
  EXPECT_EQ(GetEnvironment(""), std::nullopt);

  EXPECT_EQ(GetEnvironmentNoCase("vellumo_test_MIXED"), std::optional<std::string>("a=b"));
  EXPECT_EQ(GetEnvironmentNoCase("vellumo_test_empty"), std::optional<std::string>(""));
  EXPECT_EQ(GetEnvironmentNoCase("vellumo_test_absent"), std::nullopt);
  EXPECT_EQ(GetEnvironmentNoCase("VELLUMO_TEST"), std::nullopt);  // whole names only

  unsetenv("VELLUMO_TEST_EMPTY");
  unsetenv("Vellumo_Test_Mixed");
}

}  // namespace
}  // namespace vellumo
