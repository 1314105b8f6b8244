#include "platform/console.h"

#include <gtest/gtest.h>

namespace vellumo {
namespace {

TEST(Console, ColourAttributesBecomeAnsiSequences) {
  EXPECT_EQ(ConsoleColourSequence(kColourWhiteOnBlue), "\x1b[0;97;44m");
  EXPECT_EQ(ConsoleColourSequence(kColourRedOnBlack), "\x1b[0;91;49m");
  EXPECT_EQ(ConsoleColourSequence(kColourGreyOnBlack), "\x1b[0m");
  EXPECT_EQ(ConsoleColourSequence(0x2E), "\x1b[0;93;42m");  // bright yellow on green
  EXPECT_EQ(ConsoleColourSequence(0xC1), "\x1b[0;34;101m");  // blue on bright red
}

}  // namespace
}  // namespace vellumo
