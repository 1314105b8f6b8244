#include <gtest/gtest.h>

#include <string>

#include "actions/post.h"

namespace vellumo {
namespace {

// Only the length, the first '@' and the last '.' count.
TEST(Posting, EmailShape) {
  struct Case {
    const char* address;
    bool valid;
  };
  const Case cases[] = {
      {"a@b.cd", true},      // the shortest that passes
      {"a@b.c", false},      // five characters
      {"ab@cd.e", false},    // one character after the dot
      {"@bc.de", false},     // nothing before the '@'
      {"abc@d.e", false},    // three characters after the '@'
      {"ab@c.de", true},     // four after the '@'
      {"abcdef.gh", false},  // no '@'
      {"ab@cdefgh", false},  // no '.'
      {"a.b@cdefg", false},  // the only '.' before the '@'
      {"a.b@cd.ef", true},
      {"a b@c@d.ef", true},        // spaces and a second '@' are not looked at
      {"jo@example.co.uk", true},  // the last '.' counts
      {"jo@example.c", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsValidEmail(c.address), c.valid) << c.address;
}

}  // namespace
}  // namespace vellumo
