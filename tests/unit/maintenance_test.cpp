/*
 * Exercises the book maintenance routines: deleting a record, compacting and converting the data
 * file, naming the working and backup files, measuring free space and adding the welcome record.
 * Book keeps a book's data file and settings in a scratch directory of its own, so each test
 * writes records with DataFileOf, runs one routine and reads back the names, the files left behind
 * and the Locked setting. Every routine shown returns std::nullopt on success, leaves Locked at
 * "False" on success and on refusal alike, and leaves the data as it was when it refuses.
 * Permission cases run the routine in a child that drops to an ordinary user and report back
 * through its exit status.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "render/product.h"
#include "scratch_dir.h"
#include "settings/ini.h"
#include "store/maintenance.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

// A book "Family" whose data file lies in a scratch directory.
class Book {
 public:
  // files_ is built from box_, which works only because box_ is declared first and so is
  // constructed first; swapping the two field declarations would use a ScratchDir that does not
  // exist yet.
  explicit Book(string dataName = "family.dat")
      : files_{box_.path(dataName), box_.path("Vellumo.ini"), "Family"} {}

  const BookFiles& files() const { return files_; }
  const ScratchDir& box() const { return box_; }
  // An empty name becomes an empty record, the kind compaction drops.
  void Write(const Names& names) const {
    box_.write(FileNameOf(files_.dataPath), DataFileOf(names));
  }
  string Data() const { return box_.read(FileNameOf(files_.dataPath)); }
  Names Records() const { return NamesIn(Data()); }
  // Sets Locked to True, so the tests can see that each routine turns it back to "False".
  void Lock() const { WriteIniBool(files_.settingsPath, "Family", "Locked", true); }
  std::optional<string> Setting(std::string_view key) const {
    return GetIniString(files_.settingsPath, "Family", key);
  }

 private:
  ScratchDir box_;
  BookFiles files_;
};

TEST(Maintenance, DeletingAndCompactingKeepsTheOtherRecordsInOrder) {
  Book book;
  book.Write({"a", "b", "c"});
  book.Lock();
  // Record numbers start at 1: record 2 is "b", and 3 is the record count; the record is emptied
  // where it lies, so the file keeps its size.
  EXPECT_EQ(DeleteRecord(book.files(), 2, 3), std::nullopt);
  EXPECT_EQ(book.Records(), (Names{"a", "", "c"}));
  EXPECT_EQ(book.Data().size(), 3 * kRecordSize);

  int count = 3;
  // Compaction corrects the count and keeps the file as it was before, empty record included, in
  // the backup.
  EXPECT_EQ(CompressDataFile(book.files(), count, false), std::nullopt);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(book.Records(), (Names{"a", "c"}));
  EXPECT_EQ(book.box().read("family.bak"), DataFileOf({"a", "", "c"}));
  EXPECT_EQ(book.Setting("Locked"), "False");
  // The working file is gone afterwards, and the two lock files stay.
  EXPECT_EQ(book.box().names(), (std::set<string>{"Vellumo.$$$.lock", "Vellumo.ini",
                                                  "Vellumo.ini.lock", "family.bak", "family.dat"}));
}

TEST(Maintenance, DeleteRecordRefusals) {
  struct Case {
    bool withFile;
    int number;
    string message;  // "%p" stands for the data path
    int status;
  };
  // A missing file is refused with status 0; a number past the count, zero or negative is refused
  // with status 1.
  const Case cases[] = {
      {false, 1, "Can't find database %p<br>\n\n", 0},
      {true, 4, "Can't delete record 4 of 3<br>\n", 1},
      {true, 0, "Error: Failed to locate record 0 in data file %p", 1},
      {true, -2, "Error: Failed to locate record -2 in data file %p", 1},
  };
  for (const Case& c : cases) {
    Book book;
    if (c.withFile) book.Write({"a", "b", "c"});
    book.Lock();
    std::optional<StoreFailure> failure = DeleteRecord(book.files(), c.number, 3);
    ASSERT_TRUE(failure) << c.number;
    string expected = c.message;
    // Puts the book's real data path into the expected message.
    ReplaceFirst(expected, "%p", book.files().dataPath);
    EXPECT_EQ(failure->message, expected);
    EXPECT_EQ(failure->status, c.status) << c.number;
    EXPECT_EQ(book.Setting("Locked"), "False") << c.number;
    if (c.withFile) {
      EXPECT_EQ(book.Records(), (Names{"a", "b", "c"})) << c.number;
    }
  }
}

TEST(Maintenance, CompactionDropsWhatIsMissingAndReplacesOldWorkingFiles) {
  Book book;
  // Odd size: compacted with the count as cached, records past the end read
  // as empty.
  book.box().write("family.dat", DataFileOf({"a", "b"}) + string(10, '\0'));
  book.box().write("family.bak", "an old backup");
  // A working file left over from an earlier run is overwritten and removed.
  book.box().write("Vellumo.$$$", string(3 * kRecordSize, 'j'));
  int count = 2000000000;  // a cached count far beyond the file: still quick
  EXPECT_EQ(CompressDataFile(book.files(), count, false), std::nullopt);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(book.Data(), DataFileOf({"a", "b"}));
  // The old backup is replaced by the data file as it was, with its 10 stray bytes.
  EXPECT_EQ(book.box().read("family.bak"), DataFileOf({"a", "b"}) + string(10, '\0'));
  EXPECT_FALSE(book.box().names().count("Vellumo.$$$"));
}

TEST(Maintenance, CompactionKeepsForeignBytesAndCanDropTheBackup) {
  Book book;
  const string foreign(kRecordSize, '\xFF');
  // Five record-sized blocks: the 0xFF blocks are not empty records, so they are kept and counted,
  // and only the two empty records go, leaving three.
  book.box().write("family.dat", foreign + DataFileOf({"", "b", ""}) + foreign);
  int count = 0;
  // The last argument as true removes the backup once compaction has succeeded.
  EXPECT_EQ(CompressDataFile(book.files(), count, true), std::nullopt);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(book.Data(), foreign + DataFileOf({"b"}) + foreign);
  EXPECT_FALSE(book.box().names().count("family.bak"));
}

TEST(Maintenance, EmptyAndMissingDataFiles) {
  Book book;
  int count = 4;
  // A missing data file stops compaction with status 1, yet the book is still unlocked.
  std::optional<StoreFailure> failure = CompressDataFile(book.files(), count, false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message, "Compress Error: Couldn't open data file " + book.files().dataPath);
  EXPECT_EQ(failure->status, 1);
  EXPECT_EQ(book.Setting("Locked"), "False");
  // Conversion counts a missing file as having nothing to convert and leaves the count alone.
  EXPECT_EQ(ConvertDataFile(book.files(), count, false), std::nullopt);  // nothing to convert
  EXPECT_EQ(count, 4);

  book.Write({});
  EXPECT_EQ(CompressDataFile(book.files(), count, false), std::nullopt);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(book.Data(), "");
}

TEST(Maintenance, ConversionPadsOldRecordsWithSpaces) {
  // An old record is the first kOldRecordSize bytes of a current one; conversion pads it with
  // spaces to kRecordSize.
  const string oldA = string(RecordBytes(SampleRecord("a"))).substr(0, kOldRecordSize);
  const string oldB = string(RecordBytes(SampleRecord("b"))).substr(0, kOldRecordSize);
  const string deleted(kOldRecordSize, '\0');
  const string padding(kRecordSize - kOldRecordSize, ' ');
  struct Case {
    string before;
    string after;
    int count;
  };
  // An all-zero old record is dropped, and trailing bytes too few for an old record are dropped,
  // so a 10-byte file becomes empty with a count of 0.
  const Case cases[] = {
      {oldA + deleted, oldA + padding, 1},
      {oldA + oldB + string(10, 'z'), oldA + padding + oldB + padding, 2},
      {string(10, 'z'), "", 0},
  };
  for (const Case& c : cases) {
    Book book;
    book.box().write("family.dat", c.before);
    int count = 9;
    EXPECT_EQ(ConvertDataFile(book.files(), count, false), std::nullopt);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(book.Data(), c.after);
    EXPECT_EQ(book.box().read("family.bak"), c.before);
    EXPECT_EQ(book.Setting("Locked"), "False");
  }
  Book converted;
  converted.box().write("family.dat", oldA + deleted);
  int count = 0;
  ASSERT_EQ(ConvertDataFile(converted.files(), count, false), std::nullopt);
  EntryRecord record;
  // The padding lands in the fields at the record's tail: two spaces of geo_code, 44 of geo_name.
  converted.Data().copy(RecordBytes(record), kRecordSize);
  EXPECT_EQ(FieldText(record.name), "a");
  EXPECT_EQ(FieldText(record.geo_code), "  ");
  EXPECT_EQ(FieldText(record.geo_name), string(44, ' '));

  // A file of whole records is not of the old format: nothing happens.
  Book current;
  current.Write({"a"});
  count = 0;
  EXPECT_EQ(ConvertDataFile(current.files(), count, false), std::nullopt);
  EXPECT_EQ(count, 1);
  // Nothing to convert, so neither backup nor working file is made; only the lock file appears.
  EXPECT_EQ(current.box().names(), (std::set<string>{"Vellumo.$$$.lock", "family.dat"}));
}

TEST(Maintenance, WorkingFileNames) {
  struct Case {
    string data, working, backup;
  };
  const Case cases[] = {
      {"family.dat", "Vellumo.$$$", "family.bak"},
      {"/srv/books/family.dat", "/srv/books/Vellumo.$$$", "/srv/books/family.bak"},
      {"/family.dat", "/Vellumo.$$$", "/family.bak"},
      {"books.v2/family", "books.v2/Vellumo.$$$", "books.v2/family.bak"},
      {"a/b.tar.dat", "a/Vellumo.$$$", "a/b.tar.bak"},
      {"a/old.bak", "a/Vellumo.$$$", "a/old.bak.bak"},  // never the data file itself
  };
  for (const Case& c : cases) {
    // The working file always sits beside the data file under one fixed name; the backup swaps the
    // file's last extension for ".bak", or adds it when the file has none, and a dot in a folder
    // name does not count.
    EXPECT_EQ(WorkingFilePath(c.data), c.working) << c.data;
    EXPECT_EQ(BackupFilePath(c.data), c.backup) << c.data;
  }
}

// Data files named like a working file: a rewrite never empties or removes
// the data.
TEST(Maintenance, DataFilesNamedLikeWorkingFiles) {
  // Its backup would be family.bak.bak, so dropping the backup cannot touch the data.
  Book backupNamed("family.bak");
  backupNamed.Write({"a", ""});
  int count = 0;
  EXPECT_EQ(CompressDataFile(backupNamed.files(), count, true), std::nullopt);
  EXPECT_EQ(backupNamed.Records(), (Names{"a"}));

  Book workingNamed("Vellumo.$$$");
  workingNamed.Write({"a", ""});
  // The data file is itself the working file, so compaction is refused at opening the working file
  // and the records stay.
  std::optional<StoreFailure> failure = CompressDataFile(workingNamed.files(), count, false);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->message,
            "Compress Error: Couldn't open compression temp file " + workingNamed.files().dataPath);
  EXPECT_EQ(workingNamed.Records(), (Names{"a", ""}));
}

// A data directory the program may not write to: the rewrite is refused
// before anything changes, and the book is open again.
TEST(Maintenance, AReadOnlyDataDirectory) {
  ScratchDir box;
  std::filesystem::create_directory(box.path("data"));
  box.write("data/family.dat", DataFileOf({"a", ""}));
  box.write("data/old.dat", string(kOldRecordSize, 'o'));
  // The data folder becomes read-only, while the box and the settings file stay writable for
  // everyone, so the child can still unlock the book.
  chmod(box.path("data").c_str(), 0555);
  chmod(box.dir().c_str(), 0777);
  box.write("Vellumo.ini", "[Family]\r\nLocked=False\r\n");
  chmod(box.path("Vellumo.ini").c_str(), 0666);
  const BookFiles family{box.path("data/family.dat"), box.path("Vellumo.ini"), "Family"};
  const BookFiles old{box.path("data/old.dat"), box.path("Vellumo.ini"), "Family"};
  // Exit 2 means the child could not drop to an ordinary user, 3 that the user it became can still
  // write to the folder, and 0 that both routines failed on opening the working file with the
  // expected messages.
  int status = RunInChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    if (access(box.path("data").c_str(), W_OK) == 0) return 3;
    int count = 2;
    std::optional<StoreFailure> compress = CompressDataFile(family, count, false);
    std::optional<StoreFailure> convert = ConvertDataFile(old, count, false);
    bool right =
        compress && compress->message == "Compress Error: Couldn't open compression temp file " +
                                             box.path("data/Vellumo.$$$") &&
        convert && convert->message == "Convert Error: Couldn't open temp file " +
                                           box.path("data/Vellumo.$$$");
    return right ? 0 : 1;
  });
  if (status == 2 || status == 3) GTEST_SKIP() << "no user here lacks the right to write";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(box.read("data/family.dat"), DataFileOf({"a", ""}));
  EXPECT_EQ(box.read("data/old.dat"), string(kOldRecordSize, 'o'));
  EXPECT_EQ(GetIniString(box.path("Vellumo.ini"), "Family", "Locked"), "False");
}

TEST(Maintenance, AnUnreadableDataFile) {
  Book book;
  book.Write({"a"});
  // Write-only for the owner, so the ordinary user in the child cannot open the data file for
  // reading.
  chmod(book.files().dataPath.c_str(), 0200);
  chmod(book.box().dir().c_str(), 0777);
  book.Lock();
  chmod(book.files().settingsPath.c_str(), 0666);
  int status = RunInChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    int count = 1;
    std::optional<StoreFailure> failure = CompressDataFile(book.files(), count, false);
    return failure && failure->message ==
                          "Compress Error: Couldn't open data file " + book.files().dataPath
               ? 0
               : 1;
  });
  if (status == 2) GTEST_SKIP() << "no user here lacks the right to read";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(book.Setting("Locked"), "False");
}

TEST(Maintenance, FreeSpace) {
  // Compaction asks for the file's size plus 4235; conversion scales the size by 4235/4189 and
  // adds 4235, so 2 * 4189 gives 3 * 4235.
  EXPECT_EQ(CompactionSpaceNeeded(10 * 4235), 11 * 4235.0);
  EXPECT_EQ(ConversionSpaceNeeded(2 * 4189), 3 * 4235.0);
  EXPECT_DOUBLE_EQ(ConversionSpaceNeeded(4189 + 10), 4199.0 * 4235 / 4189 + 4235);
  ScratchDir box;
  EXPECT_GT(FreeDiskSpace(box.path("family.dat")), 0);
  EXPECT_GT(FreeDiskSpace("family.dat"), 0);  // the current directory
  // A folder that does not exist gives -1.
  EXPECT_EQ(FreeDiskSpace(box.path("missing/family.dat")), -1);
}

TEST(Maintenance, WelcomeRecordStartsABook) {
  Book book;
  book.Write({});
  int count = 0;
  // Adding the welcome record to an empty book sets the count and the RecordCount setting to 1 and
  // writes one record.
  ASSERT_TRUE(AddWelcomeRecord(book.files(), count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(book.Setting("RecordCount"), "1");
  EXPECT_EQ(book.Data().size(), kRecordSize);

  // The record takes its date as day/month/year and its time from the time passed in.
  EntryRecord record = WelcomeRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9));
  EXPECT_EQ(FieldText(record.date), "05/06/2011");
  EXPECT_EQ(FieldText(record.time), "14:03:09");
  EXPECT_EQ(FieldText(record.ip), "127.0.0.1");
  EXPECT_EQ(FieldText(record.name), "Vellumo author");
  EXPECT_EQ(FieldText(record.email), "");
  EXPECT_EQ(FieldText(record.message),
            "Welcome to Vellumo. I hope you find this guestbook useful\n"
            "Please see the documentation and info at https://vellumo.org/");
  EXPECT_EQ(FieldText(record.geo_code), "UK");
  EXPECT_EQ(FieldText(record.geo_name), "");

  BookFiles nowhere = book.files();
  // A directory where the data file should be makes the add fail, and the count stays at 0.
  nowhere.dataPath = book.box().dir();
  count = 0;
  EXPECT_FALSE(AddWelcomeRecord(nowhere, count));
  EXPECT_EQ(count, 0);
}

// Two books in one directory share the working file; compacted at the same
// moment, each still ends with exactly its own records.
TEST(Maintenance, TwoBooksInOneDirectoryCompactedAtOnce) {
  ScratchDir box;
  const BookFiles books[] = {{box.path("one.dat"), box.path("Vellumo.ini"), "One"},
                             {box.path("two.dat"), box.path("Vellumo.ini"), "Two"}};
  Names expected[2];
  // Several rounds give the two runs more chances to overlap; every third name is empty, so it is
  // left out of the expected names.
  for (int round = 0; round < 5; ++round) {
    for (int b = 0; b < 2; ++b) {
      Names names;
      expected[b].clear();
      for (int i = 0; i < 300; ++i) {
        string name = (b == 0 ? "one-" : "two-") + std::to_string(i);
        names.push_back(i % 3 == 0 ? "" : name);
        if (i % 3 != 0) expected[b].push_back(name);
      }
      box.write(FileNameOf(books[b].dataPath), DataFileOf(names));
    }
    // Runs both compactions at the same moment; each returns 1 if its compaction failed.
    std::vector<int> statuses = RunTogether(2, [&](int b) {
      int count = 0;
      return CompressDataFile(books[b], count, false) ? 1 : 0;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    EXPECT_EQ(NamesIn(box.read("one.dat")), expected[0]) << "round " << round;
    EXPECT_EQ(NamesIn(box.read("two.dat")), expected[1]) << "round " << round;
  }
}

}  // namespace
}  // namespace vellumo
