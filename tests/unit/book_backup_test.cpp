// Daily backups of a book of the current format: the base and the day files
// put one after another give the book as it stood before the last day's
// first change, through prunes, compactions and a prune cut short.
#include "store/book_backup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "store/compaction.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

EntryRef RefOf(const Entry& entry) { return EntryRef{entry.number, entry.identity}; }

struct Backups : BookFixture {
  explicit Backups(int keep) { options.dailyBackups = keep; }
  void Day(int day) { options.today = MakeTimeValue(2026, 12, day, 12, 0, 0); }
  string log() const { return box.read("family.dat"); }
  // `cat family.base.bak family.2026-12-*.bak`
  string Chain() const {
    string chain = box.read("family.base.bak");
    for (const string& name : box.names()) {
      if (name.rfind("family.2026-12-", 0) == 0) chain += box.read(name);
    }
    return chain;
  }
  std::vector<string> BackupNames() const {
    std::vector<string> names;
    for (const string& name : box.names()) {
      if (name.size() > 4 && name.substr(name.size() - 4) == ".bak") names.push_back(name);
    }
    return names;
  }
};

TEST(BookBackup, TheChainIsTheBookBeforeTheDaysFirstChange) {
  Backups book(3);
  book.Day(1);
  const EntriesAdded first = AppendCurrent(book.paths, book.options, SampleEntries({"a", "b"}));
  EXPECT_EQ(first.notes.backup, BackupOutcome::kMade);
  EXPECT_EQ(book.Chain(), book.log().substr(0, 64)) << "the book was empty before day 1";
  EXPECT_EQ(AppendCurrent(book.paths, book.options, SampleEntries({"c"})).notes.backup,
            BackupOutcome::kNone);
  std::vector<string> before;
  for (int day = 2; day <= 6; ++day) {
    before.push_back(book.log());
    book.Day(day);
    const Entry newest = book.All().back();
    if (day == 3) {
      DeleteCurrent(book.paths, book.options, {RefOf(newest)});
    } else if (day == 4) {
      SetCurrentReply(book.paths, book.options, RefOf(newest), Reply{kSampleTime, 0, "thanks"});
    } else {
      book.Append({"d" + std::to_string(day)});
    }
    EXPECT_EQ(book.Chain(), before.back()) << "day " << day;
  }
  // Three days are kept; the older ones went into the base.
  EXPECT_EQ(book.BackupNames(), (Names{"family.2026-12-04.bak", "family.2026-12-05.bak",
                                       "family.2026-12-06.bak", "family.base.bak"}));
  EXPECT_EQ(book.box.read("family.base.bak"), before[1]) << "the book before day 3";

  // Restored: the chain as the data file, without its index.
  BookFixture copy;
  copy.box.write("family.dat", book.Chain());
  EXPECT_EQ(copy.Names(), (Names{"a", "b", "c", "d5"}));
  EXPECT_EQ(copy.All()[2].reply->text, "thanks");
}

TEST(BookBackup, ACompactionStartsANewChainFromThePreparedBase) {
  Backups book(2);
  book.Day(1);
  book.Append({"a", "b", "c"});
  book.Day(2);
  book.Append({"d"});
  DeleteCurrent(book.paths, book.options, {RefOf(book.All()[1])});
  ASSERT_EQ(CompactCurrent(book.paths, book.options).status, StoreStatus::kDone);
  EXPECT_TRUE(book.box.names().count("family.next-base.bak"));
  book.Append({"e"});  // the same day: no backup
  const string beforeDay3 = book.log();
  book.Day(3);
  book.Append({"f"});
  EXPECT_EQ(book.Chain(), beforeDay3);
  EXPECT_EQ(book.BackupNames(), (Names{"family.2026-12-03.bak", "family.base.bak"}));
  EXPECT_EQ(book.box.read("family.2026-12-03.bak").empty(), false) << "e came after the copy";
}

// A prune killed after adding the oldest day to the base, before removing
// the day: the note has the base cut back, and the prune is made again.
TEST(BookBackup, APruneCutShortIsUndone) {
  Backups book(2);
  for (int day = 1; day <= 3; ++day) {
    book.Day(day);
    book.Append({"e" + std::to_string(day)});
  }
  const string base = book.box.read("family.base.bak");
  const string oldest = book.box.read("family.2026-12-02.bak");
  book.box.write("family.base.bak", base + oldest);
  book.box.write("family.base.merging",
                 std::to_string(base.size()) + " family.2026-12-02.bak");
  const string beforeDay4 = book.log();
  book.Day(4);
  book.Append({"e4"});
  EXPECT_EQ(book.Chain(), beforeDay4);
  EXPECT_FALSE(book.box.names().count("family.base.merging"));
  EXPECT_EQ(book.BackupNames(), (Names{"family.2026-12-03.bak", "family.2026-12-04.bak",
                                       "family.base.bak"}));
}

TEST(BookBackup, AFailedBackupIsToldAndTheChangeGoesAhead) {
  Backups book(2);
  book.Day(1);
  mkdir(book.box.path("family.backup.new").c_str(), 0700);
  const EntriesAdded added = AppendCurrent(book.paths, book.options, SampleEntries({"a"}));
  EXPECT_EQ(added.status, StoreStatus::kDone);
  EXPECT_EQ(added.notes.backup, BackupOutcome::kFailed);
  EXPECT_EQ(book.Names(), Names{"a"});
}

TEST(BookBackup, NoneAreMadeWhenTheyAreOff) {
  Backups book(0);
  book.Day(1);
  book.Append({"a"});
  book.Day(2);
  book.Append({"b"});
  EXPECT_EQ(book.BackupNames(), Names{});
}

}  // namespace
}  // namespace vellumo
