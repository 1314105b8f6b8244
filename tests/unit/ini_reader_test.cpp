/*
 * Tests the settings reader: GetIniString and GetIniBool on files written into a scratch
 * directory. The cases cover hand-edited line rules, odd byte shapes, the words read as true, very
 * large or random files, and how the reader's one-reading snapshot follows later changes on disk.
 * A lookup that matches nothing gives nullopt, which is kept distinct from a key that is present
 * with an empty value.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "scratch_dir.h"
#include "settings/ini.h"

namespace vellumo {
namespace {

using std::nullopt;
using std::optional;
using std::string;

// A nullopt in expected means the key must not be found; string("") means it must be found and be
// empty.
struct Lookup {
  const char* section;
  const char* key;
  optional<string> expected;
};

// A hand-edited file that exercises the line rules one by one.
constexpr char kHandEdited[] =
    "; written by hand\r\n"
    "[ Config ]\r\n"
    "Title =spaced before the equals sign\r\n"
    "Lead=  keeps its leading spaces   \r\n"
    "Comment=  trimmed   ; a comment\r\n"
    "AdminFilter=127.0.0.1 ; local only\r\n"
    "   Indented=yes\r\n"
    "Dup=first\r\n"
    "DUP=second\r\n"
    " [NotAHeader]\r\n"
    "After=still in Config\r\n"
    "Empty=\r\n"
    "Blank=   \r\n"
    "NoEquals\r\n"
    "\r\n"
    "[Book]\r\n"
    "Key=first book section\r\n"
    "[]\r\n"
    "Orphan=after an empty header\r\n"
    "[book]\r\n"
    "Key=second book section\r\n"
    "Other=only in the second\r\n";

// The table pins these rules. Spaces before the equals sign stay part of the key. Leading spaces
// of a value stay, while trailing ones and any ";" comment go. Indentation before a key is
// dropped. Names match without case, and the first duplicate wins. A header indented by a space is
// not a header. An empty header "[]" ends Book. Only the first section of a given name is
// searched.
TEST(IniReader, FollowsTheLineRules) {
  ScratchDir box;
  box.write("Vellumo.ini", kHandEdited);
  const Lookup cases[] = {
      {"Config", "Title", nullopt},
      {"Config", "Title ", string("spaced before the equals sign")},
      {"Config", "Lead", string("  keeps its leading spaces")},
      {"Config", "Comment", string("trimmed")},
      {"Config", "AdminFilter", string("127.0.0.1")},
      {"config", "indented", string("yes")},
      {"Config", "Dup", string("first")},
      {"Config", "After", string("still in Config")},
      {"Config", "Empty", string("")},
      {"Config", "Blank", string("")},
      {"Config", "NoEquals", nullopt},
      {"Config", "Missing", nullopt},
      {"Config", "Key", nullopt},
      {"Book", "Key", string("first book section")},
      {"Book", "Orphan", nullopt},
      {"Book", "Other", nullopt},
      {"NotAHeader", "After", nullopt},
      {"Nowhere", "Key", nullopt},
  };
  for (const Lookup& c : cases) {
    EXPECT_EQ(GetIniString(box.path("Vellumo.ini"), c.section, c.key), c.expected)
        << c.section << "/" << c.key;
  }
  // A missing file and a directory both read as not found rather than failing.
  EXPECT_EQ(GetIniString(box.path("Missing.ini"), "Config", "Title"), nullopt);
  EXPECT_EQ(GetIniString(box.dir(), "Config", "Title"), nullopt);
}

struct OddFile {
  const char* name;
  string bytes;
  Lookup lookup;
};

// Lines end at LF, so bare CRs leave one long line. A NUL hides the rest of its line only. A line
// is cut at 255 characters: "K=" plus 253 fills it, and "Pad=" plus 251 fills it too, so "K=tail"
// becomes a line of its own.
TEST(IniReader, ReadsOddFilesAsALineReaderWould) {
  const string pad255(255, 'p');
  const OddFile cases[] = {
      {"LF line ends", "[S]\nK=v\n", {"S", "K", string("v")}},
      {"no final line end", "[S]\r\nK=v", {"S", "K", string("v")}},
      {"CR-only line ends make one line", "[S]\rK=v\r", {"S", "K", nullopt}},
      {"a NUL ends the line's text", string("[S]\r\nK=ab\0cd\r\nL=2\r\n", 20), {"S", "K", string("ab")}},
      {"the line after a NUL", string("[S]\r\nK=ab\0cd\r\nL=2\r\n", 20), {"S", "L", string("2")}},
      {"a long value is cut at the 255th character",
       "[S]\r\nK=" + string(300, 'x') + "\r\n", {"S", "K", string(253, 'x')}},
      {"the rest of a long line is a line of its own",
       "[S]\r\nPad=" + string(251, 'p') + "K=tail\r\n", {"S", "K", string("tail")}},
      {"a rest starting with [ ends the section",
       "[S]\r\n" + pad255 + "[T]\r\nK=1\r\n", {"S", "K", nullopt}},
      {"and opens the section it names",
       "[S]\r\n" + pad255 + "[T]\r\nK=1\r\n", {"T", "K", string("1")}},
      {"a line of exactly 255 characters", "[S]\r\nK=" + string(253, 'v') + "\nL=1\n",
       {"S", "L", string("1")}},
      {"quotes and inner spaces stay", "[S]\r\nK=\"two  words\"\r\n", {"S", "K", string("\"two  words\"")}},
      {"binary bytes in a value", "[S]\r\nK=\x01\xFF\x80z\r\n", {"S", "K", string("\x01\xFF\x80z")}},
  };
  ScratchDir box;
  int n = 0;
  for (const OddFile& c : cases) {
    // Each case gets its own file name, so a snapshot kept from an earlier case is never served
    // for the next.
    const string name = "odd" + std::to_string(++n) + ".ini";
    box.write(name, c.bytes);
    EXPECT_EQ(GetIniString(box.path(name), c.lookup.section, c.lookup.key), c.lookup.expected)
        << c.name;
  }
}

// True, yes and 1 count in any case, after trimming, quote stripping and comment cutting. Other
// words are found but false. An empty value reports not found.
TEST(IniReader, GetIniBoolWords) {
  struct Case {
    const char* line;
    bool found;
    bool flag;
  };
  const Case cases[] = {
      {"K=True", true, true},      {"K=YES", true, true},     {"K=  1  ", true, true},
      {"K=\"yes\"", true, true},   {"K=\t1;", true, true},    {"K=\"yes\" ; note", true, true},
      {"K=01", true, false},       {"K=on", true, false},     {"K=2", true, false},
      {"K=no", true, false},       {"K=", false, false},      {"Other=yes", false, false},
  };
  ScratchDir box;
  int n = 0;
  for (const Case& c : cases) {
    const string name = "bool" + std::to_string(++n) + ".ini";
    box.write(name, string("[S]\r\n") + c.line + "\r\n");
    bool flag = !c.flag;  // the call must set it either way
    // The flag is started at the opposite answer, so the check proves the call writes it on both
    // found and not-found paths.
    EXPECT_EQ(GetIniBool(box.path(name), "S", "K", flag), c.found) << c.line;
    EXPECT_EQ(flag, c.flag) << c.line;
  }
}

// Ten megabytes of text, one ten-megabyte line, ten megabytes of noise: each
// read ends promptly with the answer the line rules give.
TEST(IniReader, LargeAndBinaryFiles) {
  ScratchDir box;
  string many;
  // Roughly ten megabytes of small sections, with the one sought at the very end and asked for in
  // lower case.
  for (int i = 0; many.size() < 10'000'000; ++i) many += "[S" + std::to_string(i) + "]\r\nK=v\r\n";
  many += "[Last]\r\nK=found\r\n";
  string noise(10'000'000, '\0');
  // A fixed seed makes the noise the same on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (char& c : noise) c = static_cast<char>(random());

  auto started = std::chrono::steady_clock::now();
  box.write("many.ini", many);
  EXPECT_EQ(GetIniString(box.path("many.ini"), "last", "k"), string("found"));
  EXPECT_EQ(GetIniString(box.path("many.ini"), "Missing", "K"), nullopt);
  box.write("oneline.ini", "[S]\r\nK=" + string(10'000'000, 'x'));
  // The 255-character cut leaves 253 after "K=" even for a ten-megabyte line.
  EXPECT_EQ(GetIniString(box.path("oneline.ini"), "S", "K"), string(253, 'x'));
  EXPECT_EQ(GetIniString(box.path("oneline.ini"), "S", "Other"), nullopt);
  box.write("noise.ini", noise);
  for (const char* key : {"K", "Title", "AdminFilter"}) {
    optional<string> value = GetIniString(box.path("noise.ini"), "Config", key);
    EXPECT_LE(value.value_or("").size(), 255u);
  }
  // One bound covers all writes and reads together, so any pass that grows with file size badly
  // shows here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

// The reader serves keys from one reading of the file, yet sees every change:
// the program's own writes and files replaced or edited by others.
TEST(IniReader, SnapshotFollowsTheFile) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  box.write("Vellumo.ini", "[Config]\r\nTitle=one\r\n");
  EXPECT_EQ(GetIniString(path, "Config", "Title"), string("one"));

  // The program's own write is seen at once, with no snapshot forgotten by hand.
  ASSERT_TRUE(WriteIniString(path, "Config", "Title", "two"));
  EXPECT_EQ(GetIniString(path, "Config", "Title"), string("two"));
  // Writing an empty value deletes the key, so it reads as not found, not as empty.
  ASSERT_TRUE(WriteIniString(path, "Config", "Title", ""));
  EXPECT_EQ(GetIniString(path, "Config", "Title"), nullopt);

  box.write("other.ini", "[Config]\r\nTitle=replaced by another\r\n");
  // Another file renamed over the path must replace what was read before.
  std::filesystem::rename(box.path("other.ini"), path);
  EXPECT_EQ(GetIniString(path, "Config", "Title"), string("replaced by another"));

  box.write("Vellumo.ini", "[Config]\r\nTitle=edited in place\r\n");
  EXPECT_EQ(GetIniString(path, "Config", "Title"), string("edited in place"));

  // Once the file is gone, the old snapshot must not be served.
  std::filesystem::remove(path);
  EXPECT_EQ(GetIniString(path, "Config", "Title"), nullopt);
}

}  // namespace
}  // namespace vellumo
