/*
 * A help request in a fresh sandbox exits zero, writing no errors.
 */
#include <gtest/gtest.h>

#include "request_harness.h"

TEST(Harness, RunsTheProgramInAFreshDirectory) {
  vtest::Sandbox box;
  vtest::Response r = box.get("help");
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.errorOutput.empty());
}
