// Compaction of a book of the current format: what is dead goes, every
// entry keeps its number, identity and reply, and what is appended while
// it copies is kept.
#include "store/compaction.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "child_process.h"
#include "store/book_index.h"
#include "store/book_log.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

// Builds the reference that SetCurrentReply and DeleteCurrent use to pick an entry, from the
// entry's number and identity only.
EntryRef RefOf(const Entry& entry) { return EntryRef{entry.number, entry.identity}; }

// Decodes the header of "family.idx" so that tests can compare its generation and its live and
// dead counts before and after a compaction.
IndexHeader HeaderOf(const BookFixture& book) {
  IndexHeader header;
  DecodeIndexHeader(book.box.read("family.idx"), header);
  return header;
}

TEST(Compaction, KeepsEveryNumberAndReclaimsTheDeadBytes) {
  BookFixture book;
  // This gives numbers 1 to 7. Below, all[4] (number 5) gets two replies, so "first" is dead.
  // all[1] (number 2) gets a reply that is then removed. Numbers 3 and 7 are deleted.
  book.Append({"1", "2", "3", "4", "5", "6", "7"});
  std::vector<Entry> all = book.All();
  SetCurrentReply(book.paths, book.options, RefOf(all[4]), Reply{kSampleTime, 0, "first"});
  SetCurrentReply(book.paths, book.options, RefOf(all[4]), Reply{kSampleTime + 1, 0, "second"});
  SetCurrentReply(book.paths, book.options, RefOf(all[1]), Reply{kSampleTime, 0, "kept"});
  SetCurrentReply(book.paths, book.options, RefOf(all[1]), std::nullopt);
  DeleteCurrent(book.paths, book.options, {RefOf(all[2]), RefOf(all[6])});
  // This is taken after the deletions, so before and after hold the same five entries in the same
  // order, and index n matches.
  const std::vector<Entry> before = book.All();
  const string oldGeneration = HeaderOf(book).generation;
  ASSERT_GT(HeaderOf(book).dead, 0u);

  const Compacted compacted = CompactCurrent(book.paths, book.options);
  ASSERT_EQ(compacted.status, StoreStatus::kDone);
  EXPECT_LT(compacted.bytesAfter, compacted.bytesBefore);
  EXPECT_EQ(static_cast<long long>(book.box.read("family.dat").size()), compacted.bytesAfter);
  const std::vector<Entry> after = book.All();
  ASSERT_EQ(NumbersOf(after), (std::vector<int>{1, 2, 4, 5, 6}));
  for (std::size_t n = 0; n < after.size(); ++n) {
    EXPECT_EQ(after[n].identity, before[n].identity);
    EXPECT_EQ(after[n].message, before[n].message);
    EXPECT_EQ(after[n].reply.has_value(), before[n].reply.has_value());
  }
  // after[3] is number 5, whose later reply must be the one that survives.
  EXPECT_EQ(after[3].reply->text, "second");
  const IndexHeader header = HeaderOf(book);
  EXPECT_NE(header.generation, oldGeneration);
  EXPECT_EQ(header.live, 5u);
  // Only the mark that keeps the highest number is dead now.
  EXPECT_EQ(header.dead, DeletionFrame(7, "", 0, 0).size());
  EXPECT_EQ(book.box.names().count("family.compact.dat"), 0u);

  // Numbers go on from the highest ever given, with the index as it is and
  // with one made again from the compacted log.
  EXPECT_EQ(book.Append({"8"}), std::vector<int>{8});
  // Removing the index makes the next append rebuild it from the compacted log, which must still
  // yield 9.
  std::remove(book.paths.index.c_str());
  EXPECT_EQ(book.Append({"9"}), std::vector<int>{9});
  EXPECT_EQ(book.Names(), (Names{"1", "2", "4", "5", "6", "8", "9"}));
}

TEST(Compaction, IsDueWhenAQuarterOfTheLogIsDead) {
  BookFixture book;
  std::vector<Entry> entries;
  for (int n = 0; n < 100; ++n) {
    Entry entry = SampleEntry("e" + std::to_string(n));
    entry.message = string(64 << 10, 'm');  // 100 entries of 64 KiB: 6.25 MiB
    entries.push_back(entry);
  }
  // 100 entries of 64 KiB each give a log of about 6.25 MiB with nothing dead, so no compaction is
  // due.
  AppendCurrent(book.paths, book.options, entries);
  EXPECT_FALSE(CompactionDue(book.paths, book.options));
  std::vector<EntryRef> refs;
  for (const Entry& entry : book.All()) {
    if (entry.number <= 9) refs.push_back(RefOf(entry));
  }
  DeleteCurrent(book.paths, book.options, refs);  // 576 KiB: not yet 1 MiB
  EXPECT_FALSE(CompactionDue(book.paths, book.options));
  refs.clear();
  for (const Entry& entry : book.All()) {
    if (entry.number <= 20) refs.push_back(RefOf(entry));
  }
  DeleteCurrent(book.paths, book.options, refs);  // 1.25 MiB, but not a quarter
  EXPECT_FALSE(CompactionDue(book.paths, book.options));
  refs.clear();
  for (const Entry& entry : book.All()) {
    if (entry.number <= 30) refs.push_back(RefOf(entry));
  }
  // Entries 1 to 30 are now deleted: about 1.9 MiB, or 30% of the log. That passes both the 1 MiB
  // floor and the quarter.
  DeleteCurrent(book.paths, book.options, refs);
  EXPECT_TRUE(CompactionDue(book.paths, book.options));
  CompactCurrent(book.paths, book.options);
  // The compaction drops the dead bytes, so the condition no longer holds.
  EXPECT_FALSE(CompactionDue(book.paths, book.options));
}

// Posts that land while a compaction copies are in the new log, each once.
TEST(Compaction, KeepsWhatIsAppendedWhileItCopies) {
  BookFixture book;
  std::vector<Entry> entries;
  for (int n = 0; n < 3000; ++n) entries.push_back(SampleEntry("old" + std::to_string(n)));
  AppendCurrent(book.paths, book.options, entries);
  std::vector<EntryRef> refs;
  for (const Entry& entry : book.All()) {
    if (entry.number % 3 == 0) refs.push_back(RefOf(entry));
  }
  // Every third of the 3000 entries is deleted, which leaves 2000 live entries; the count check at
  // the end builds on that.
  DeleteCurrent(book.paths, book.options, refs);

  constexpr int kPosts = 200;
  // Child 0 compacts five times while child 1 appends 200 posts one at a time. RunTogether
  // releases both children at once, so appends land during copies. The exit codes 1 and 2 tell
  // which child failed.
  const std::vector<int> statuses = RunTogether(2, [&](int child) {
    if (child == 0) {
      for (int round = 0; round < 5; ++round) {
        if (CompactCurrent(book.paths, book.options).status != StoreStatus::kDone) return 1;
      }
      return 0;
    }
    for (int n = 0; n < kPosts; ++n) {
      if (AppendCurrent(book.paths, book.options, SampleEntries({"new" + std::to_string(n)}))
              .status != StoreStatus::kDone) {
        return 2;
      }
    }
    return 0;
  });
  EXPECT_EQ(statuses, (std::vector<int>{0, 0}));
  const std::vector<Entry> all = book.All();
  EXPECT_EQ(all.size(), 2000u + kPosts);
  std::set<string> names;
  std::set<int> numbers;
  for (const Entry& entry : all) {
    names.insert(entry.name);
    numbers.insert(entry.number);
  }
  EXPECT_EQ(names.size(), all.size());
  EXPECT_EQ(numbers.size(), all.size());
  // Posts continue from 3000, even though the compactions dropped the deleted entries. The two
  // sets show that no post was lost or written twice.
  EXPECT_EQ(*numbers.rbegin(), 3000 + kPosts);
  // The count read through the index must agree with the entries read from the log after all five
  // compactions.
  EXPECT_EQ(CountCurrent(book.paths, book.options).count, 2000 + kPosts);
}

}  // namespace
}  // namespace vellumo
