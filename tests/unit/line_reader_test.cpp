#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "settings/line_reader.h"

namespace vellumo {
namespace {

using std::string;
using Reading = std::pair<string, int>;  // the stored text and the result

// Reads the bytes with fgetstr until the file reports its end.
std::vector<Reading> ReadAllLines(const string& bytes, int maxLength, int tabWidth, bool discard) {
  std::FILE* file = std::tmpfile();
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::rewind(file);
  std::vector<Reading> out;
  string buffer;
  while (!std::feof(file) && out.size() < 100) {
    int result = fgetstr(buffer, maxLength, file, tabWidth, discard);
    out.emplace_back(buffer, result);
  }
  std::fclose(file);
  return out;
}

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
  const string bytes = string(256, 'a') + string(199999, 'b') + "\nnext\n";
  EXPECT_EQ(ReadAllLines(bytes, 256, 1, true),
            (std::vector<Reading>{{string(256, 'a'), 10}, {"next", 10}, {"", -1}}));
}

TEST(LineReaderDeathTest, EndlessRestEndsTheProcess) {
  ScratchDir box;
  box.write("list.txt", string(256, 'a') + string(200000, 'b') + "\n");
  const string output = box.path("stdout.txt");
  EXPECT_EXIT(
      {
        std::freopen(output.c_str(), "w", stdout);
        std::FILE* file = std::fopen(box.path("list.txt").c_str(), "rb");
        string buffer;
        fgetstr(buffer, 256, file, 1, true);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(box.read("stdout.txt"), "Fatal loop error in fgetstr()\n");
}

}  // namespace
}  // namespace vellumo
