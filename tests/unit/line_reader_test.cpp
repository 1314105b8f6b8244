/*
 * Tests fgetstr, which reads one line of at most maxLength bytes into a string, drops CRs, expands
 * tabs to tabWidth spaces, and returns the byte that ended the reading: 10 for LF, 0xFF, the next
 * unread byte when the rest is kept, or -1 at end of file. A rest that runs on too long gives
 * kRunawayLine instead, and SkipRunawayLine then moves past it. The expected results are pairs of
 * the stored text and that return value.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "text/line_reader.h"

namespace vellumo {
namespace {

using std::string;
using Reading = std::pair<string, int>;  // the stored text and the result

// Reads the bytes with fgetstr until the file reports its end.
std::vector<Reading> ReadAllLines(const string& bytes, int maxLength, int tabWidth, bool discard) {
  // tmpfile gives an anonymous file that is removed when it is closed, so each call starts from
  // exactly these bytes.
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  std::vector<Reading> out;
  string buffer;
  // The reading that hits end of file sets feof, so a file ending in LF still yields one last ("",
  // -1) pair. The cap of 100 readings ends the loop if the reader never reaches the end.
  while (!std::feof(file) && out.size() < 100) {
    int result = fgetstr(buffer, maxLength, file, tabWidth, discard);
    out.emplace_back(buffer, result);
  }
  std::fclose(file);
  return out;
}

// One table row: the bytes of the file, fgetstr's three settings, and every pair expected up to
// end of file.
struct Case {
  const char* name;
  string bytes;
  int maxLength;
  int tabWidth;
  bool discard;
  std::vector<Reading> expected;
};

TEST(LineReader, ReadsBoundedLines) {
  const string x300(300, 'x');
  // For "tab spaces stop at the limit", "a" plus two of the four spaces fills the 3 bytes and the
  // rest of that line is discarded. For "or read as the next line", 300 − 256 = 44 x's come back
  // as the next line, and the first reading returns the unread 'x'. In the 0xFF case, "def" is
  // discarded, 0xFF is returned, and the next reading keeps "res" and discards "t".
  const Case cases[] = {
      {"CR LF and a last line without its end", "abc\r\ndef", 256, 1, true, {{"abc", 10}, {"def", 10}}},
      {"LF, then the end of the file", "abc\n", 256, 1, true, {{"abc", 10}, {"", -1}}},
      {"an empty file", "", 256, 1, true, {{"", -1}}},
      {"an empty line", "\n\n", 256, 1, true, {{"", 10}, {"", 10}, {"", -1}}},
      {"a tab as one space", "a\tb\n", 256, 1, true, {{"a b", 10}, {"", -1}}},
      {"a tab as four spaces", "a\tb\n", 256, 4, true, {{"a    b", 10}, {"", -1}}},
      {"tab width 0 keeps the tab", "a\tb\n", 256, 0, true, {{"a\tb", 10}, {"", -1}}},
      {"tab spaces stop at the limit", "a\tb\nc\n", 3, 4, true, {{"a  ", 10}, {"c", 10}, {"", -1}}},
      {"the rest of a long line is discarded", x300 + "\nnext\n", 256, 1, true,
       {{string(256, 'x'), 10}, {"next", 10}, {"", -1}}},
      {"or read as the next line", x300 + "\nnext\n", 256, 1, false,
       {{string(256, 'x'), 'x'}, {string(44, 'x'), 10}, {"next", 10}, {"", -1}}},
      {"a 0xFF byte stops the discarding", "abcdef\xFFrest\n", 3, 1, true,
       {{"abc", 0xFF}, {"res", 10}, {"", -1}}},
      {"a discarded rest up to the end of the file", "abcdef", 3, 1, true, {{"abc", 10}}},
      {"CRs are dropped anywhere", "a\rb\r\r\n", 256, 1, true, {{"ab", 10}, {"", -1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadAllLines(c.bytes, c.maxLength, c.tabWidth, c.discard), c.expected) << c.name;
  }
}

TEST(LineReader, RestOfJustUnder200000BytesIsDiscarded) {
  // A rest of 199999 bytes after the first 256 is still discarded as usual, so the bound lies at
  // 200000 bytes or more.
  const string bytes = string(256, 'a') + string(199999, 'b') + "\nnext\n";
  EXPECT_EQ(ReadAllLines(bytes, 256, 1, true),
            (std::vector<Reading>{{string(256, 'a'), 10}, {"next", 10}, {"", -1}}));
}

// A rest that runs on past the bound gives its own result instead of a
// line; SkipRunawayLine then passes over the rest, however long, and the
// next line reads as usual.
TEST(LineReader, RunawayRestIsReportedAndSkipped) {
  const struct {
    const char* name;
    string rest;
    string next;  // what the next read stores
  } cases[] = {
      {"an LF ends the rest", string(200000, 'b') + string(500000, 'c') + "\nnext\n", "next"},
      {"a 0xFF byte ends the rest", string(250000, 'b') + "\xFFnext\n", "next"},
      {"the end of the file ends the rest", string(200001, 'b'), ""},
      {"lone CRs are no line ends", string(20000, 'x') + "\r" + string(200000, 'y') + "\rz\n", ""},
  };
  for (const auto& c : cases) {
    ScratchDir box;
    box.write("list.txt", string(256, 'a') + c.rest);
    std::FILE* file = std::fopen(box.path("list.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    string buffer;
    // The reading returns kRunawayLine, yet the buffer still holds the first 256 bytes, just as it
    // would for a discarded rest.
    EXPECT_EQ(fgetstr(buffer, 256, file, 1, true), kRunawayLine) << c.name;
    EXPECT_EQ(buffer, string(256, 'a')) << c.name;
    // In the lone-CR case the CRs are dropped instead of ending the line, so the x's and y's make
    // one rest past the bound; the skip runs to the LF after "z" and leaves nothing to read.
    SkipRunawayLine(file);
    fgetstr(buffer, 256, file, 1, true);
    EXPECT_EQ(buffer, c.next) << c.name;
    std::fclose(file);
  }
}

}  // namespace
}  // namespace vellumo
