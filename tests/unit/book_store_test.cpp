// The book's owner: counting, pages of records as values, appends that say
// where they landed, deletions by identity as one unit, compaction, and
// files of odd size (a torn last record, the old format).
#include "store/book_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "platform/data_file.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "scratch_dir.h"
#include "store/maintenance.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

// A book "family" in a scratch directory.
struct Book {
  // box is declared above store, so the scratch directory exists when store's initializer calls
  // box.path; the body writes the data file only afterwards, so the store is constructed before
  // its file exists.
  explicit Book(const Names& names, bool deleteBackups = false, string name = "family.dat")
      : store(box.path(name), deleteBackups), name_(std::move(name)) {
    box.write(name_, DataFileOf(names));
  }
  // Decodes the file's bytes afresh on each call, so it shows what the store last wrote to disk
  // rather than anything cached.
  Names Records() const { return NamesIn(box.read(name_)); }
  string Data() const { return box.read(name_); }

  // Declared before store, so it is built first and destroyed last: the store never outlives the
  // directory its path points into.
  ScratchDir box;
  BookStore store;

 private:
  string name_;
};

// The ref matches only an entry whose bytes equal the sample record made for name, whatever number
// it stands at.
EntryRef RefOf(const string& name, int number) {
  return EntryRef{number, EntryIdentity(SampleRecord(name))};
}

// Renders each record as number, colon, name: record 5 named e gives "5:e" and a blank record 7
// gives "7:", so page checks compare position and content together.
Names NamesOf(const std::vector<NumberedRecord>& records) {
  Names names;
  for (const NumberedRecord& r : records) {
    names.push_back(std::to_string(r.number) + ":" + string(FieldText(r.record.name)));
  }
  return names;
}

TEST(BookStore, CountsAndReadsPagesAsValues) {
  Book book({"a", "b", "c", "d", "e"});
  const BookCount count = book.store.Count();
  EXPECT_EQ(count.status, StoreStatus::kDone);
  EXPECT_EQ(count.count, 5);
  EXPECT_FALSE(count.oddSize);
  EXPECT_FALSE(count.missing);

  // ReadNewest counts down from the given number: (5, 3) yields 5, 4, 3, and (2, 10) stops after 1
  // because only two records lie at or below 2.
  EXPECT_EQ(NamesOf(book.store.ReadNewest(5, 3).records), (Names{"5:e", "4:d", "3:c"}));
  EXPECT_EQ(NamesOf(book.store.ReadNewest(2, 10).records), (Names{"2:b", "1:a"}));
  // Numbers past the end come as empty records, as a page draws them.
  EXPECT_EQ(NamesOf(book.store.ReadNewest(7, 3).records), (Names{"7:", "6:", "5:e"}));
  // A start of 0 lies below the first record, so the page is empty.
  EXPECT_TRUE(book.store.ReadNewest(0, 10).records.empty());
  // The page carries the book's total as well, independent of where the page starts or how long it
  // is.
  EXPECT_EQ(book.store.ReadNewest(5, 3).count, 5);

  // A path with no file is not an error: Count reports kDone with zero records and sets missing.
  BookStore missing(book.box.path("none.dat"), false);
  EXPECT_TRUE(missing.Count().missing);
  EXPECT_EQ(missing.Count().count, 0);
  EXPECT_EQ(missing.Count().status, StoreStatus::kDone);
  // A directory in place of the data file is reported as kUnreadable, not as missing.
  BookStore folder(book.box.dir(), false);
  EXPECT_EQ(folder.Count().status, StoreStatus::kUnreadable);
}

TEST(BookStore, AnAppendSaysWhereItLanded) {
  Book book({"a", "b"});
  const Appended appended = book.store.Append(SampleRecord("new"));
  EXPECT_EQ(appended.status, StoreStatus::kDone);
  // Numbers are 1-based, so appending after two records lands at 3.
  EXPECT_EQ(appended.number, 3);
  EXPECT_EQ(book.Records(), (Names{"a", "b", "new"}));

  BookStore fresh(book.box.path("fresh.dat"), false);
  // A store whose file does not exist yet creates it, and the first record is number 1.
  EXPECT_EQ(fresh.Append(SampleRecord("first")).number, 1);
  BookStore folder(book.box.dir(), false);
  // Append fails the same way Count does on a directory path.
  EXPECT_EQ(folder.Append(SampleRecord("x")).status, StoreStatus::kUnreadable);
}

TEST(BookStore, AnEntrysIdentityFollowsItsBytes) {
  const string a = EntryIdentity(SampleRecord("a"));
  EXPECT_EQ(a.size(), 16u);
  EXPECT_EQ(a, EntryIdentity(SampleRecord("a")));
  EXPECT_NE(a, EntryIdentity(SampleRecord("b")));
  // A default record has an empty identity, which is why a ref with an empty identity deletes
  // nothing in the cases below.
  EXPECT_EQ(EntryIdentity(EntryRecord{}), "");
}

TEST(BookStore, DeletionFindsItsEntryOrChangesNothing) {
  // Each case deletes from a fresh a..e book and gives the names left, the numbers actually
  // deleted and how many refs found no entry.
  struct Case {
    const char* why;
    std::vector<EntryRef> entries;
    Names left;
    std::vector<int> deleted;
    int gone;
  };
  // Deletion goes by identity, with the number only a starting place: d named at 5 is found at 4,
  // e named at 9 at 5, a second ref to b counts as gone, and x named at 3 deletes nothing because
  // 3 holds c.
  const Case cases[] = {
      {"where it stands", {RefOf("c", 3)}, {"a", "b", "d", "e"}, {3}, 0},
      {"moved down by earlier deletions", {RefOf("d", 5)}, {"a", "b", "c", "e"}, {4}, 0},
      {"several at once", {RefOf("a", 1), RefOf("e", 5)}, {"b", "c", "d"}, {1, 5}, 0},
      {"one of them gone", {RefOf("b", 2), RefOf("x", 4)}, {"a", "c", "d", "e"}, {2}, 1},
      {"named twice", {RefOf("b", 2), RefOf("b", 2)}, {"a", "c", "d", "e"}, {2}, 1},
      {"the same place, another entry", {RefOf("x", 3)}, {"a", "b", "c", "d", "e"}, {}, 1},
      {"no identity", {EntryRef{3, ""}}, {"a", "b", "c", "d", "e"}, {}, 1},
      {"past the end", {RefOf("e", 9)}, {"a", "b", "c", "d"}, {5}, 0},
  };
  for (const Case& c : cases) {
    Book book({"a", "b", "c", "d", "e"});
    // Taken before the deletion so the backup can be compared with it byte for byte.
    const string before = book.Data();
    const Deletion deletion = book.store.Delete(c.entries);
    EXPECT_EQ(deletion.status, StoreStatus::kDone) << c.why;
    EXPECT_EQ(book.Records(), c.left) << c.why;
    EXPECT_EQ(deletion.deleted, c.deleted) << c.why;
    EXPECT_EQ(static_cast<int>(deletion.gone.size()), c.gone) << c.why;
    // The count returned is the one after the deletion, matching the names left.
    EXPECT_EQ(deletion.count, static_cast<int>(c.left.size())) << c.why;
    // The file before a deletion stays as the backup; nothing deleted,
    // nothing rewritten.
    EXPECT_EQ(book.box.names().count("family.bak") == 1, !c.deleted.empty()) << c.why;
    if (!c.deleted.empty()) {
      EXPECT_EQ(book.box.read("family.bak"), before) << c.why;
    }
  }
}

TEST(BookStore, CompactionDropsBlankRecordsAndCanDropTheBackup) {
  // Constructed with deleteBackups set, with blank records at 2 and 4.
  Book book({"a", "", "b", ""}, true);
  // A stale working file of three records is put in place first; afterwards it is gone and only a
  // and b remain, so its bytes never reach the data.
  book.box.write("Vellumo.$$$", string(3 * kRecordSize, 'j'));
  const Deletion compacted = book.store.Compact();
  EXPECT_EQ(compacted.status, StoreStatus::kDone);
  EXPECT_EQ(compacted.count, 2);
  EXPECT_EQ(book.Records(), (Names{"a", "b"}));
  // With deleteBackups set, no family.bak is left after the rewrite.
  EXPECT_FALSE(book.box.names().count("family.bak"));
  EXPECT_FALSE(book.box.names().count("Vellumo.$$$"));

  // Bytes that are no record of this program's (a first byte that is not
  // NUL) are kept as they are.
  Book foreign({});
  const string odd(kRecordSize, '\xFF');
  foreign.box.write("family.dat", odd + DataFileOf({"", "b"}) + odd);
  // Four records go in (foreign, blank, b, foreign); only the blank is dropped, so three remain
  // with the foreign ones in their places.
  EXPECT_EQ(foreign.store.Compact().count, 3);
  EXPECT_EQ(foreign.Data(), odd + DataFileOf({"b"}) + odd);
}

// Data files named like a working file: a rewrite never empties or removes
// the data.
TEST(BookStore, DataFilesNamedLikeWorkingFiles) {
  // Here the backup path would be family.bak.bak (see the naming cases below), so compaction goes
  // ahead and keeps a.
  Book backupNamed({"a", ""}, true, "family.bak");
  EXPECT_EQ(backupNamed.store.Compact().status, StoreStatus::kDone);
  EXPECT_EQ(backupNamed.Records(), (Names{"a"}));

  Book workingNamed({"a", ""}, false, "Vellumo.$$$");
  // When the data file itself has the working file's name, compaction fails with a message naming
  // that path and leaves the file's records as they were.
  const Deletion refused = workingNamed.store.Compact();
  EXPECT_EQ(refused.status, StoreStatus::kFailed);
  EXPECT_EQ(refused.message, "Compress Error: Couldn't open compression temp file " +
                                 workingNamed.box.path("Vellumo.$$$"));
  EXPECT_EQ(workingNamed.Records(), (Names{"a", ""}));
}

TEST(BookStore, AMissingBookHasNothingToDelete) {
  ScratchDir box;
  BookStore store(box.path("family.dat"), false);
  const Deletion deletion = store.Delete({RefOf("a", 1)});
  EXPECT_EQ(deletion.status, StoreStatus::kFailed);
  // The failure is carried by status and message; exitStatus stays 0.
  EXPECT_EQ(deletion.exitStatus, 0);
  EXPECT_EQ(deletion.message, "Can't find database " + box.path("family.dat") + "<br>\n\n");
}

TEST(BookStore, ATornLastRecordIsSetAside) {
  Book book({"a", "b"});
  const string whole = book.Data();
  // Two whole records followed by the first 1234 bytes of a third, so the file ends in a partial
  // record.
  book.box.write("family.dat", whole + string(RecordBytes(SampleRecord("c"))).substr(0, 1234));
  EXPECT_TRUE(book.store.Count().oddSize);
  // The flag only permits converting an old-format file; a torn tail is set aside with it false as
  // well.
  const Settled settled = book.store.SettleOddSize(false);
  EXPECT_EQ(settled.status, StoreStatus::kDone);
  EXPECT_EQ(settled.outcome, OddSize::kTornSetAside);
  EXPECT_EQ(settled.count, 2);
  EXPECT_EQ(settled.setAsideBytes, 1234);
  // The data file is cut back to exactly the two whole records, and the 1234 cut bytes go to
  // family.torn.
  EXPECT_EQ(book.Data(), whole);
  EXPECT_EQ(book.box.read("family.torn"), string(RecordBytes(SampleRecord("c"))).substr(0, 1234));
  // A second tear is added to the same file.
  book.box.write("family.dat", whole + "xy");
  book.store.SettleOddSize(false);
  // The second tear is appended rather than replacing the first: 1234 + 2 = 1236 bytes.
  EXPECT_EQ(book.box.read("family.torn").size(), 1236u);
  // A whole file has nothing to settle.
  EXPECT_EQ(book.store.SettleOddSize(true).outcome, OddSize::kWhole);
}

TEST(BookStore, OnlyAFileOfOldRecordsIsConverted) {
  const string oldA = string(RecordBytes(SampleRecord("a"))).substr(0, kOldRecordSize);
  const string oldB = string(RecordBytes(SampleRecord("b"))).substr(0, kOldRecordSize);
  // An old-format deleted record is all NUL bytes.
  const string deleted(kOldRecordSize, '\0');
  {
    Book book({});
    book.box.write("family.dat", oldA + deleted + oldB);
    // Without permission to convert, the old format is only reported and the file keeps its bytes.
    EXPECT_EQ(book.store.SettleOddSize(false).outcome, OddSize::kOldFormat);
    EXPECT_EQ(book.Data(), oldA + deleted + oldB);
    const Settled converted = book.store.SettleOddSize(true);
    EXPECT_EQ(converted.outcome, OddSize::kConverted);
    EXPECT_EQ(converted.count, 2);
    // Conversion drops the deleted record and pads each kept record with 46 spaces, giving count
    // 2.
    EXPECT_EQ(book.Data(), oldA + string(46, ' ') + oldB + string(46, ' '));
  }
  {
    // Two old records' worth of bytes whose second "date" is no date: a
    // current file with a torn record, not the old format.
    Book book({});
    // The total length is that of two old records, one current record plus 'z' filler, so only the
    // content, not the length, shows that this is no old file.
    const string notADate = string(RecordBytes(SampleRecord("a"))) +
                            string(2 * kOldRecordSize - kRecordSize, 'z');
    book.box.write("family.dat", notADate);
    EXPECT_EQ(book.store.SettleOddSize(true).outcome, OddSize::kTornSetAside);
    EXPECT_EQ(book.Records(), (Names{"a"}));
  }
}

TEST(BookStore, FreeSpaceAndWorkingNames) {
  // The compaction figure is the file's size plus one 4235-byte block: 10 blocks in, 11 blocks
  // asked for; the conversion case asks for three 4235-byte blocks for two 4189-byte ones.
  EXPECT_EQ(CompactionSpaceNeeded(10 * 4235), 11 * 4235.0);
  EXPECT_EQ(ConversionSpaceNeeded(2 * 4189), 3 * 4235.0);
  ScratchDir box;
  EXPECT_GT(FreeDiskSpace(box.path("family.dat")), 0);
  // A path whose directory does not exist gives -1 instead of a size.
  EXPECT_EQ(FreeDiskSpace(box.path("missing/family.dat")), -1);
  struct Case {
    string data, working, backup, torn;
  };
  // The working file always sits in the data file's directory under the same name; the backup
  // swaps a .dat ending for .bak but appends .bak to a name that already ends in it, while the
  // torn name replaces the ending.
  const Case cases[] = {
      {"family.dat", "Vellumo.$$$", "family.bak", "family.torn"},
      {"/srv/books/family.dat", "/srv/books/Vellumo.$$$", "/srv/books/family.bak",
       "/srv/books/family.torn"},
      {"a/old.bak", "a/Vellumo.$$$", "a/old.bak.bak", "a/old.torn"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WorkingFilePath(c.data), c.working) << c.data;
    EXPECT_EQ(BackupFilePath(c.data), c.backup) << c.data;
    EXPECT_EQ(TornFilePath(c.data), c.torn) << c.data;
  }
  // The backup of a conversion carries the given time in its name as year, month and day, then
  // hour, minute and second.
  EXPECT_EQ(ConversionBackupPath("a/family.dat", MakeTimeValue(2011, 6, 5, 14, 3, 9)),
            "a/family.old-format-20110605-140309.bak");
}

TEST(BookStore, WelcomeRecord) {
  EntryRecord record = WelcomeRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9));
  // The date field is day/month/year and the time field uses 24-hour time.
  EXPECT_EQ(FieldText(record.date), "05/06/2011");
  EXPECT_EQ(FieldText(record.time), "14:03:09");
  EXPECT_EQ(FieldText(record.ip), "127.0.0.1");
  EXPECT_EQ(FieldText(record.name), "Vellumo author");
  EXPECT_EQ(FieldText(record.message),
            "Welcome to Vellumo. I hope you find this guestbook useful\n"
            "Please see the documentation and info at https://vellumo.org/");
  EXPECT_EQ(FieldText(record.geo_code), "UK");
}

// One post held up by a rewrite: it waits while the rewrite holds the data
// file, and then appends to the file that took the name.
TEST(BookStore, APostWaitsForARewriteAndAppendsToTheNewFile) {
  ScratchDir box;
  const string path = box.path("family.dat");
  box.write("family.dat", DataFileOf({"a"}));
  // The gate holds the child back until the parent holds the rewrite lock.
  StartGate gate;
  // Started before the lock is taken: a child forked while it is held would
  // hold it too.
  const pid_t poster = StartChild([&] {
    gate.Wait();
    // The child exits 0 only if its record lands at 2, which means it went after b in the file
    // renamed into place.
    return BookStore(path, false).Append(SampleRecord("new")).number == 2 ? 0 : 1;
  });
  {
    LockedDataFile rewriting(path, LockedDataFile::Mode::kRewrite);
    ASSERT_TRUE(rewriting.locked());
    gate.Open();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    // After 200 ms the child must still be running, because its append is waiting for the lock.
    EXPECT_EQ(waitpid(poster, &status, WNOHANG), 0) << "the post should wait";
    ASSERT_TRUE(LinkFile(path, box.path("family.bak")));
    box.write("renewed", DataFileOf({"b"}));
    ASSERT_EQ(std::rename(box.path("renewed").c_str(), path.c_str()), 0);
  }
  // Leaving the block releases the lock; the post then goes to the new file, so family.dat holds b
  // then new while the linked backup still holds only a.
  EXPECT_EQ(WaitForChild(poster), 0);
  EXPECT_EQ(NamesIn(box.read("family.dat")), (Names{"b", "new"}));
  EXPECT_EQ(NamesIn(box.read("family.bak")), (Names{"a"}));
}

// Visitors post while the administrator compacts again and again: every
// record a post appended ends up in the data file exactly once.
TEST(BookStore, EveryAppendedRecordStaysInTheDataFile) {
  constexpr int kPosters = 6;
  constexpr int kPosts = 60;
  constexpr int kCompactions = 40;
  ScratchDir box;
  const string path = box.path("family.dat");
  Names start;
  // 200 records: the even indices are blank and the odd ones are named old-1 to old-199, so every
  // compaction has blanks to drop.
  for (int i = 0; i < 200; ++i) start.push_back(i % 2 == 0 ? "" : "old-" + std::to_string(i));
  box.write("family.dat", DataFileOf(start));
  // Worker 0 alternates blank appends with compactions while the others post; each worker returns
  // 0 only if all its calls reported kDone.
  std::vector<int> statuses = RunTogether(kPosters + 1, [&](int c) {
    const BookStore store(path, false);
    if (c == 0) {
      for (int round = 0; round < kCompactions; ++round) {
        // Blank records keep every compaction rewriting the file.
        if (store.Append(EntryRecord{}).status != StoreStatus::kDone) return 1;
        if (store.Compact().status != StoreStatus::kDone) return 1;
      }
      return 0;
    }
    for (int i = 0; i < kPosts; ++i) {
      const string name = "p" + std::to_string(c) + "-" + std::to_string(i);
      if (store.Append(SampleRecord(name)).status != StoreStatus::kDone) return 1;
    }
    return 0;
  });
  EXPECT_EQ(statuses, std::vector<int>(kPosters + 1, 0));
  std::map<string, int> seen;
  for (const string& name : NamesIn(box.read("family.dat"))) ++seen[name];
  Names wrong;
  // Flags every expected name whose count is not exactly 1, so both a lost record (x0) and a
  // doubled one (x2) show up.
  auto check = [&](const string& name) {
    if (seen[name] != 1) wrong.push_back(name + " x" + std::to_string(seen[name]));
  };
  for (int c = 1; c <= kPosters; ++c) {
    for (int i = 0; i < kPosts; ++i) check("p" + std::to_string(c) + "-" + std::to_string(i));
  }
  for (const string& name : start) {
    if (!name.empty()) check(name);
  }
  EXPECT_EQ(wrong, Names());
}

// Two books in one directory share the working file; compacted at the same
// moment, each still ends with exactly its own records.
TEST(BookStore, TwoBooksInOneDirectoryCompactedAtOnce) {
  ScratchDir box;
  for (int round = 0; round < 5; ++round) {
    Names expected[2];
    for (int b = 0; b < 2; ++b) {
      Names names;
      // 300 records per book, every third blank: 100 are dropped and 200 names are expected to
      // survive.
      for (int i = 0; i < 300; ++i) {
        const string name = (b == 0 ? "one-" : "two-") + std::to_string(i);
        names.push_back(i % 3 == 0 ? "" : name);
        if (i % 3 != 0) expected[b].push_back(name);
      }
      box.write(b == 0 ? "one.dat" : "two.dat", DataFileOf(names));
    }
    // Both books compact at the same moment; by the naming rules above they share one working file
    // path.
    std::vector<int> statuses = RunTogether(2, [&](int b) {
      const BookStore store(box.path(b == 0 ? "one.dat" : "two.dat"), false);
      return store.Compact().status == StoreStatus::kDone ? 0 : 1;
    });
    EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
    EXPECT_EQ(NamesIn(box.read("one.dat")), expected[0]) << "round " << round;
    EXPECT_EQ(NamesIn(box.read("two.dat")), expected[1]) << "round " << round;
  }
}

}  // namespace
}  // namespace vellumo
