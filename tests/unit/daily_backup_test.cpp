#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "record_fixture.h"
#include "scratch_dir.h"
#include "store/book_store.h"
#include "store/daily_backup.h"
#include "store/maintenance.h"

namespace vellumo {
namespace {

TimeValue Day(int day) { return MakeTimeValue(2011, 6, day, 9, 30, 0); }

TEST(DailyBackup, NamedByTheDayBesideTheDataFileApartFromTheCompactionBackup) {
  EXPECT_EQ(DailyBackupPath("/srv/books/family.dat", Day(5)), "/srv/books/family.2011-06-05.bak");
  EXPECT_EQ(DailyBackupPath("family.dat", Day(5)), "family.2011-06-05.bak");
  EXPECT_NE(DailyBackupPath("family.dat", Day(5)), BackupFilePath("family.dat"));
}

// The copy keeps the bytes of the moment before the day's first change, with
// the data file's permissions, whatever changes follow: a post's append
// writes into the data file itself.
TEST(DailyBackup, KeepsTheDaysBytesThroughChangesInPlace) {
  ScratchDir box;
  const std::string dataPath = box.path("family.dat");
  const std::string before = DataFileOf({"Ann", "Bob"});
  box.write("family.dat", before);
  chmod(dataPath.c_str(), 0640);

  ASSERT_EQ(KeepDailyBackup(dataPath, Day(5), 7), 1);
  ASSERT_EQ(AppendToReplaceableFile(dataPath, DataFileOf({"Cid"})), 1);
  const BookStore store(dataPath, false);
  ASSERT_EQ(store.Delete({EntryRef{1, EntryIdentity(SampleRecord("Ann"))}}).deleted,
            std::vector<int>{1});
  // A second call that day changes nothing, though the file has changed.
  EXPECT_EQ(KeepDailyBackup(dataPath, Day(5), 7), 0);

  EXPECT_EQ(box.read("family.2011-06-05.bak"), before);
  EXPECT_EQ(NamesIn(box.read("family.dat")), (std::vector<std::string>{"Bob", "Cid"}));
  struct stat status {};
  ASSERT_EQ(stat(box.path("family.2011-06-05.bak").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(status.st_nlink, 1u);  // its own file, not a second name for the data
}

// Only the last `keep` days stay; other books' copies, the compaction backup
// and files of other shapes are neither listed nor removed.
TEST(DailyBackup, KeepsTheLastCopiesOfThisDataFileOnly) {
  ScratchDir box;
  const std::string dataPath = box.path("family.dat");
  box.write("family.dat", DataFileOf({"Ann"}));
  const std::set<std::string> others = {"family.bak", "family2.2011-06-01.bak",
                                        "family.2011-6-1.bak", "family.2011-06-01.bak.x",
                                        "Vellumo.ini"};
  for (const std::string& name : others) box.write(name, "x");

  // Each day: the copy, then that day's change.
  for (int day : {1, 2, 3, 4, 5}) {
    EXPECT_EQ(KeepDailyBackup(dataPath, Day(day), 3), 1) << day;
    box.write("family.dat", DataFileOf({"Ann", std::string("day ") + std::to_string(day)}));
  }

  std::vector<std::string> days;
  for (const DailyBackup& copy : ListDailyBackups(dataPath)) {
    days.push_back(copy.day);
    EXPECT_EQ(copy.path, box.path("family." + copy.day + ".bak"));
  }
  EXPECT_EQ(days, (std::vector<std::string>{"2011-06-03", "2011-06-04", "2011-06-05"}));
  EXPECT_EQ(NamesIn(box.read("family.2011-06-03.bak")), (std::vector<std::string>{"Ann", "day 2"}));
  std::set<std::string> expected = others;
  for (const std::string& day : days) expected.insert("family." + day + ".bak");
  expected.insert("family.dat");
  EXPECT_EQ(box.names(), expected);
}

TEST(DailyBackup, NothingWhenOffOrBeforeTheBookHasADataFile) {
  ScratchDir box;
  EXPECT_EQ(KeepDailyBackup(box.path("family.dat"), Day(5), 7), 0);
  box.write("family.dat", DataFileOf({"Ann"}));
  EXPECT_EQ(KeepDailyBackup(box.path("family.dat"), Day(5), 0), 0);
  EXPECT_EQ(box.names(), std::set<std::string>{"family.dat"});
}

}  // namespace
}  // namespace vellumo
