/*
 * Checks Format's printf-like conversions against the texts the pages need, and that Output
 * gathers whatever is emitted through it into one string.
 */
#include <gtest/gtest.h>

#include "text/format.h"
#include "text/output.h"

namespace vellumo {
namespace {

TEST(Format, ConversionsOfThePageTexts) {
  struct Case {
    std::string got;
    std::string want;
  };
  // Flags, widths and precisions act as in printf: "%+2.2i" gives a sign and two zero-padded
  // digits, as in +0530. Three cases go past printf: a missing argument prints nothing, "%i" given
  // a string prints the string, and a lone trailing "%" is dropped.
  const Case cases[] = {
      {Format("<b>%s</b> %i%%", "x", 42), "<b>x</b> 42%"},
      {Format("%2.2i/%2.2i/%4.4i", 5, 6, 2011), "05/06/2011"},
      {Format("%-6s|", "ab"), "ab    |"},
      {Format("%+2.2i%2.2i", 5, 30), "+0530"},
      {Format("%+2.2i%2.2i", -5, 0), "-0500"},
      {Format("%+2.2i:%2.2i", 0, 0), "+00:00"},
      {Format("%li bytes", 1048576L), "1048576 bytes"},
      {Format("%1.1i", 0), "0"},
      {Format("%.3s", "abcdef"), "abc"},
      {Format("%s and %s", "one"), "one and "},  // a missing argument prints nothing
      {Format("%i", "text"), "text"},
      {Format("100%"), "100"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// Emit and EmitFormat append to the same buffer in call order, and text() returns all of it.
TEST(Output, CaptureCollectsEmittedText) {
  Output capture;
  capture.Emit("a");
  capture.EmitFormat("<%s>", "b");
  EXPECT_EQ(capture.text(), "a<b>");
}

}  // namespace
}  // namespace vellumo
