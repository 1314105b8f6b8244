// Queries a hostile or broken client might send. Each gets a clear answer, and
// under the sanitizer build none may read or write past a buffer or leak.
// Linux passes no environment string over 128 KiB to a program, so 120 KB is
// the largest query a web server can hand over; a megabyte is tried on
// start-up in-process (startup_test in the unit tests).
#include <gtest/gtest.h>

#include <string>

#include "request_harness.h"

namespace {

struct HostileCase {
  const char* what;
  std::string query;
  int exitStatus;
  const char* expected;  // a text the body must hold
};

std::string Repeat(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

constexpr int kLargestQuery = 120000;

TEST(HostileQuery, EveryShapeGetsAClearAnswer) {
  const char* kServed = "/css/Vellumo.css";
  const char* kInvalid = "Valid book names can only contain A..Z and 0..9";
  const HostileCase cases[] = {
      {"the largest query in one piece", "book=" + std::string(kLargestQuery, 'a'), 1,
       "A file path of this guestbook would be longer"},
      {"the largest query of escapes", Repeat("%41", kLargestQuery / 3), 0, kServed},
      {"thousands of pieces", Repeat("x=1&", 5000) + "book=Late", 0, kServed},
      {"thousands of empty pieces", std::string(kLargestQuery, '&'), 0, kServed},
      {"pieces of thousands of characters",
       Repeat("p=" + std::string(5000, 'q') + "&", 20) + "help", 0, "Content-type"},
      {"escapes at every position", "book=" + Repeat("%", 300), 1, kInvalid},
      {"a trailing escape", "book=ab%4", 0, "/css/ab4.css"},
      {"a NUL escape", "book=ab%00cd", 1, kInvalid},
      {"control escapes", "book=%0D%0ASet-Cookie:x", 1, kInvalid},
      {"an escaped high byte", "book=%FF", 1, kInvalid},
      {"two bare escapes: no name at all", "book=%%", 1, kInvalid},
  };
  vtest::Sandbox box;
  for (const HostileCase& c : cases) {
    vtest::Response out = box.get(c.query);
    EXPECT_EQ(out.exitStatus, c.exitStatus) << c.what;
    EXPECT_EQ(out.errorOutput, "") << c.what;
    EXPECT_TRUE(out.hasHeader("Content-type: text/html; charset=windows-1252")) << c.what;
    EXPECT_NE(out.output.find(c.expected), std::string::npos) << c.what;
  }
}

}  // namespace
