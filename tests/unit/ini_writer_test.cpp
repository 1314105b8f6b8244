/*
 * Tests the INI writer end to end on real files in a scratch directory: WriteIniInt,
 * WriteIniString and WriteIniBatch must produce byte-exact text with CR LF line ends, update keys
 * in place, and refuse input that would inject new lines or sections. Failure cases run inside
 * child processes, so file size limits and user changes stay out of the test runner. Forked
 * writers and a forked reader show that concurrent writes all land and that a reader only ever
 * sees one complete version of the file. After a write, the expected directory listings hold the
 * file and its ".lock" sibling.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "scratch_dir.h"
#include "settings/ini.h"

namespace vellumo {
namespace {

using std::string;

// The first writes create both the file and the section, and append keys in call order. The later
// writes change two values in place, keeping every line where it was.
TEST(IniWriter, WritesNumbersAndFlagsAsText) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  EXPECT_TRUE(WriteIniInt(path, "Book", "RecordCount", 0));
  // INT_MIN has no positive counterpart in int, so the expected text checks that the writer prints
  // the full negative value.
  EXPECT_TRUE(WriteIniInt(path, "Book", "Low", INT_MIN));
  EXPECT_TRUE(WriteIniString(path, "Book", "Locked", "True"));
  EXPECT_TRUE(WriteIniString(path, "Book", "Open", "False"));
  // The section header appears once, ahead of all four keys, and every line ends in CR LF, the
  // final one included.
  EXPECT_EQ(box.read("Vellumo.ini"),
            "[Book]\r\nRecordCount=0\r\nLow=-2147483648\r\nLocked=True\r\nOpen=False\r\n");
  // Only the two rewritten values change; Low and Open keep their text and their positions.
  EXPECT_TRUE(WriteIniInt(path, "Book", "RecordCount", 1234567));
  EXPECT_TRUE(WriteIniString(path, "Book", "Locked", "False"));
  EXPECT_EQ(box.read("Vellumo.ini"),
            "[Book]\r\nRecordCount=1234567\r\nLow=-2147483648\r\nLocked=False\r\nOpen=False\r\n");
}

TEST(IniWriter, RefusedWritesLeaveTheFileAlone) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  const string original = "[Config]\r\nTitle=old\r\n";
  box.write("Vellumo.ini", original);

  // A value containing CR LF would start a line of its own and so smuggle in another key; it is
  // refused rather than written.
  EXPECT_FALSE(WriteIniString(path, "Config", "Title", "x\r\nAdminFilter=*"));
  // A section name holding "]" and a line break would close the header and open a second section.
  EXPECT_FALSE(WriteIniString(path, "Config]\r\n[Other", "Title", "x"));
  EXPECT_FALSE(WriteIniString(path, "", "Title", "x"));
  EXPECT_FALSE(WriteIniString("", "Config", "Title", "x"));
  // After four refused calls the file must still hold exactly its old bytes.
  EXPECT_EQ(box.read("Vellumo.ini"), original);

  // In a batch, a refused write is left out and the others land.
  EXPECT_FALSE(WriteIniBatch(path, {{"Config", "Bad=Key", "1"}, {"Config", "Good", "2"}}));
  // The batch returns false because one entry was refused (its key holds "="), yet the valid entry
  // is still appended after Title.
  EXPECT_EQ(box.read("Vellumo.ini"), "[Config]\r\nTitle=old\r\nGood=2\r\n");

  // Deleting from a file that does not exist has nothing to do.
  EXPECT_TRUE(WriteIniString(box.path("None.ini"), "Config", "Title", ""));
  // An empty value on a file that does not exist returns true without creating the file.
  EXPECT_FALSE(FileExists(box.path("None.ini")));
}

TEST(IniWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  ScratchDir box;
  // The parent directories do not exist, so the write fails before any file appears.
  EXPECT_FALSE(WriteIniString(box.path("no/such/dir/Vellumo.ini"), "Config", "Title", "x"));

  const string path = box.path("Vellumo.ini");
  // The 4000 semicolons make both the old file and its rewrite larger than the 1000-byte limit set
  // below, so the new version can never be written whole.
  const string original = "[Config]\r\n" + string(4000, ';') + "\r\nTitle=old\r\n";
  box.write("Vellumo.ini", original);
  // A file size limit below the file's size stands for a full disk.
  int status = RunInChild([&] {
    // With SIGXFSZ ignored, going past the size limit makes the write call fail instead of killing
    // the child, so the writer itself meets the error and has to report it.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{1000, 1000};
    // The limit is set inside the child only, so the parent can still read and check the file
    // afterwards.
    setrlimit(RLIMIT_FSIZE, &limit);
    return WriteIniString(path, "Config", "Title", "new") ? 1 : 0;
  });
  // The lambda returns 0 when WriteIniString reported failure and 1 when it claimed success.
  EXPECT_EQ(status, 0) << "the write should report failure";
  EXPECT_EQ(box.read("Vellumo.ini"), original);
  // Only the file and its lock sibling may remain, so any temporary copy from the failed attempt
  // must have been removed.
  EXPECT_EQ(box.names(), (std::set<string>{"Vellumo.ini", "Vellumo.ini.lock"}));
}

// The write runs in a child; as root the child first becomes an ordinary
// user, since root may write into a read-only directory.
TEST(IniWriter, AReadOnlyDirectoryRefusesTheWrite) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  box.write("Vellumo.ini", "[Config]\r\nTitle=old\r\n");
  // This write runs while the directory is still writable, so the lock file exists before the
  // chmod, and the listing expected afterwards holds it.
  ASSERT_TRUE(WriteIniString(path, "Config", "Title", "old"));  // leaves the lock file in place
  // Mode 0555 takes write permission away from owner, group and others.
  chmod(box.dir().c_str(), 0555);
  int status = RunInChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    // If the child can still write to the directory, a refused write would prove nothing, so it
    // returns 3 and the test is skipped.
    if (access(box.dir().c_str(), W_OK) == 0) return 3;
    return WriteIniString(path, "Config", "Title", "new") ? 1 : 0;
  });
  if (status == 2 || status == 3) GTEST_SKIP() << "no user here lacks the right to write";
  EXPECT_EQ(status, 0) << "the write should report failure";
  // The content written before the chmod must survive the refused write unchanged.
  EXPECT_EQ(box.read("Vellumo.ini"), "[Config]\r\nTitle=old\r\n");
  EXPECT_EQ(box.names(), (std::set<string>{"Vellumo.ini", "Vellumo.ini.lock"}));
}

TEST(IniWriter, KeepsPermissionsAndSymbolicLinks) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  box.write("Vellumo.ini", "[Config]\r\n");
  // The write must leave the file with exactly this mode, so whatever file ends up at the path
  // keeps the old permissions.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WriteIniString(path, "Config", "Title", "x"));
  struct stat status;
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
  // type bits from st_mode.
  EXPECT_EQ(status.st_mode & 07777, 0640u);

  std::filesystem::create_directory(box.path("etc"));
  box.write("etc/real.ini", "[Config]\r\n");
  std::filesystem::create_symlink(box.path("etc/real.ini"), box.path("linked.ini"));
  // Writing through the symbolic link must update its target and leave the link in place, rather
  // than replacing it with a regular file.
  ASSERT_TRUE(WriteIniString(box.path("linked.ini"), "Config", "Title", "y"));
  EXPECT_TRUE(std::filesystem::is_symlink(box.path("linked.ini")));
  EXPECT_EQ(box.read("etc/real.ini"), "[Config]\r\nTitle=y\r\n");
}

// Many requests writing different keys at the same moment: every write lands.
TEST(IniWriter, ConcurrentWritersAllLand) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  // This key exists before any writer starts and must survive all of their rewrites.
  box.write("Vellumo.ini", "[Config]\r\nAdminFilter=127.0.0.1\r\n");
  constexpr int kWriters = 8;
  constexpr int kKeysEach = 20;
  // Flushing stdio before fork keeps buffered output from being written once by the parent and
  // again by every child.
  std::fflush(nullptr);
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t child = fork();
    if (child == 0) {
      bool ok = true;
      for (int k = 0; k < kKeysEach; ++k) {
        string key = "W" + std::to_string(w) + "K" + std::to_string(k);
        // Odd k go to the shared Config section and even k to a section per writer, so the writers
        // both compete over one section and add new ones. Putting "&& ok" after the call means a
        // failure does not skip the writes that follow.
        ok = WriteIniInt(path, k % 2 ? "Config" : "Book" + std::to_string(w), key, k) && ok;
      }
      // _exit leaves without running the gtest and static destructors that the child inherited
      // from the parent.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int w = 0; w < kWriters; ++w) {
    for (int k = 0; k < kKeysEach; ++k) {
      string key = "W" + std::to_string(w) + "K" + std::to_string(k);
      // All 8 × 20 = 160 keys must be readable with their values, so no writer's rewrite may have
      // dropped a key written by another.
      EXPECT_EQ(GetIniString(path, k % 2 ? "Config" : "Book" + std::to_string(w), key),
                std::to_string(k))
          << key;
    }
  }
  EXPECT_EQ(GetIniString(path, "Config", "AdminFilter"), string("127.0.0.1"));
}

// A reader in a loop while the file is rewritten again and again: every
// reading is one whole version of the file.
TEST(IniWriter, ReadersNeverSeeAPartialFile) {
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  const string head = "[Config]\r\n";
  const string tail = "[End]\r\nMark=1\r\n";
  string padding;
  // The padding pushes the file past 300000 bytes, so each rewrite takes long enough that a reader
  // looping alongside would catch a half-written file if one were ever visible.
  for (int i = 0; padding.size() < 300000; ++i) padding += "Pad" + std::to_string(i) + "=x\r\n";
  box.write("Vellumo.ini", head + padding + "[Counter]\r\nN=0\r\n" + tail);
  // The forked reader cannot see the parent's variables, so the parent signals the end by creating
  // this file.
  const string done = box.path("done");

  std::fflush(nullptr);
  pid_t reader = fork();
  if (reader == 0) {
    int readings = 0;
    int partial = 0;
    // The 60-second deadline ends the loop even if the done file never appears.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!FileExists(done) && std::chrono::steady_clock::now() < deadline) {
      FileContent content;
      // Any result other than 1 from ReadFileContent is counted among the partial readings.
      if (ReadFileContent(path, content) != 1) {
        ++partial;
        continue;
      }
      ++readings;
      const string& bytes = content.bytes;
      // A truncated file lacks the tail, and a file caught mid-write can lack the head.
      // GetIniString opens the file a second time, so it checks a separate reading.
      if (bytes.compare(0, head.size(), head) != 0 || bytes.size() < tail.size() ||
          bytes.compare(bytes.size() - tail.size(), tail.size(), tail) != 0 ||
          GetIniString(path, "End", "Mark") != string("1")) {
        ++partial;
      }
    }
    // The reader also fails when it made no reading at all, so a loop that never ran cannot pass.
    _exit(partial == 0 && readings > 0 ? 0 : 1);
  }
  bool allWritten = true;
  // Each of the 200 rewrites replaces the whole padded file, and "&& allWritten" keeps the loop
  // going after a failure.
  for (int i = 1; i <= 200; ++i) allWritten = WriteIniInt(path, "Counter", "N", i) && allWritten;
  // The done file is created only after all writes, so the reader is still checking during every
  // one of them.
  box.write("done", "");
  int status = 0;
  ASSERT_EQ(waitpid(reader, &status, 0), reader);
  EXPECT_TRUE(allWritten);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the reader saw a partial file";
  EXPECT_EQ(GetIniString(path, "Counter", "N"), string("200"));
}

}  // namespace
}  // namespace vellumo
