#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <set>
#include <string>

#include "platform/files.h"
#include "platform/process.h"
#include "scratch_dir.h"

namespace vellumo {
namespace {

using std::string;

TEST(PlatformFiles, ExistenceAndSize) {
  ScratchDir box;
  box.write("five.txt", "12345");
  EXPECT_TRUE(FileExists(box.path("five.txt")));
  EXPECT_EQ(FileSize(box.path("five.txt")), 5);
  EXPECT_FALSE(FileExists(box.path("none.txt")));
  EXPECT_EQ(FileSize(box.path("none.txt")), -1);
  EXPECT_FALSE(FileExists(box.dir()));
}

// Nothing that waiting cannot cure is waited for: each of these answers at
// once instead of after 500 attempts.
TEST(PlatformFiles, UnusableFilesAreNotFoundAtOnce) {
  ScratchDir box;
  box.write("file.txt", "x");
  mkfifo(box.path("fifo").c_str(), 0600);
  struct Case {
    string path;
    int expected;
  };
  const Case cases[] = {
      {box.path("none.txt"), 0},
      {box.path("file.txt/below"), 0},
      {"", 0},
      {box.dir(), -1},
      {box.path("fifo"), -1},
  };
  auto started = std::chrono::steady_clock::now();
  for (const Case& c : cases) {
    FileContent content;
    EXPECT_EQ(ReadFileContent(c.path, content), c.expected) << c.path;
    EXPECT_FALSE(OpenFileForReading(c.path)) << c.path;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));

  FileContent content;
  ASSERT_EQ(ReadFileContent(box.path("file.txt"), content), 1);
  EXPECT_EQ(content.bytes, "x");
  FileHandle file = OpenFileForReading(box.path("file.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(std::fgetc(file.get()), 'x');
}

TEST(PlatformFiles, StampChangesWithEveryReplacement) {
  ScratchDir box;
  const string path = box.path("a.ini");
  ASSERT_TRUE(ReplaceFileAtomically(path, "one"));
  FileStamp first;
  FileStamp second;
  ASSERT_TRUE(StampFile(path, first));
  ASSERT_TRUE(ReplaceFileAtomically(path, "two"));  // same size, new inode
  ASSERT_TRUE(StampFile(path, second));
  EXPECT_NE(first, second);
  EXPECT_EQ(box.read("a.ini"), "two");
  EXPECT_FALSE(ReplaceFileAtomically("", "x"));
}

// The backup of a rewritten data file: a second name where the file system
// allows it, else a copy.
TEST(PlatformFiles, LinkAndCopy) {
  ScratchDir box;
  const string bytes(200000, 'r');
  box.write("family.dat", bytes);
  ASSERT_TRUE(LinkFile(box.path("family.dat"), box.path("linked.bak")));
  EXPECT_FALSE(LinkFile(box.path("family.dat"), box.path("linked.bak")));  // taken
  ASSERT_TRUE(CopyFileContents(box.path("family.dat"), box.path("copied.bak")));
  box.write("family.dat", "new");
  EXPECT_EQ(box.read("copied.bak"), bytes);
  EXPECT_EQ(box.read("linked.bak"), "new");  // one file under two names
  EXPECT_FALSE(CopyFileContents(box.path("none.dat"), box.path("x.bak")));
  EXPECT_FALSE(CopyFileContents(box.path("family.dat"), box.path("no/x.bak")));
  EXPECT_FALSE(box.names().count("x.bak"));
}

// A replacement killed before its rename leaves its temporary file; the next
// replacement of the same file removes such leftovers once they are older
// than a minute, and leaves younger ones (a replacement still writing) and
// other files' alone.
TEST(PlatformFiles, ReplacementsRemoveTheLeftoversOfKilledOnes) {
  ScratchDir box;
  box.write("Vellumo.ini", "[Config]\r\n");
  for (const char* name : {"Vellumo.ini.a1B2c3", "Vellumo.ini.fresh1", "Vellumo-ipblock.txt.old123",
                           "Vellumo.ini.toolongname"}) {
    box.write(name, "half a file");
  }
  const timespec old[2] = {{1306936989, 0}, {1306936989, 0}};
  for (const char* name : {"Vellumo.ini.a1B2c3", "Vellumo-ipblock.txt.old123",
                           "Vellumo.ini.toolongname"}) {
    utimensat(AT_FDCWD, box.path(name).c_str(), old, 0);
  }
  ASSERT_TRUE(ReplaceFileAtomically(box.path("Vellumo.ini"), "[Config]\r\nA=1\r\n"));
  EXPECT_EQ(box.names(), (std::set<std::string>{"Vellumo-ipblock.txt.old123", "Vellumo.ini",
                                                "Vellumo.ini.fresh1", "Vellumo.ini.toolongname"}));
}

TEST(PlatformProcess, SleepWaitsAboutAsLongAsAsked) {
  auto started = std::chrono::steady_clock::now();
  SleepMilliseconds(30);
  SleepMilliseconds(-5);
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, std::chrono::milliseconds(30));
  EXPECT_LT(waited, std::chrono::seconds(2));
}

}  // namespace
}  // namespace vellumo
