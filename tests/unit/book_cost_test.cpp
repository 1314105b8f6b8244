// What a request costs does not grow with the book: on a book of 200,000
// entries a page, a count, a deletion, the day's backup, a signer lookup
// and finding the entry a form made each read a few kilobytes, measured by
// the bytes this process reads (rchar of /proc/self/io, which counts
// read(2), pread(2) and copy_file_range(2) alike).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "platform/files.h"
#include "store/book.h"
#include "store/book_log.h"
#include "store/log_builder.h"

namespace vellumo {
namespace {

using std::string;

constexpr int kEntries = 200000;
constexpr long long kBound = 64 << 10;

long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  string key;
  long long value = -1;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

template <class Work>
long long BytesReadBy(const Work& work) {
  const long long before = BytesReadSoFar();
  work();
  return BytesReadSoFar() - before;
}

Entry Numbered(int n) {
  Entry entry = SampleEntry("Visitor " + std::to_string(n));
  entry.identity = NewIdentity();
  entry.address = "10." + std::to_string(n / 65536) + "." + std::to_string(n / 256 % 256) + "." +
                  std::to_string(n % 256);
  entry.email = "visitor" + std::to_string(n) + "@example.org";
  entry.message = "Entry number " + std::to_string(n) + " " + string(60, '.');
  entry.formNonce = "nonce" + std::to_string(n);
  entry.time = kSampleTime + n;
  return entry;
}

// Frames written straight into a new log and index, with one flush at the
// end: the book a site grows over years, made in a few seconds.
void MakeLargeBook(const BookPaths& paths) {
  LogBuilder out(paths.log, paths.index);
  ASSERT_TRUE(out.Start(NewGeneration(), 0));
  for (int n = 1; n <= kEntries; ++n) {
    ASSERT_TRUE(out.Add(EntryFrame(Numbered(n), static_cast<std::uint64_t>(n))));
  }
  ASSERT_TRUE(out.Finish());
}

TEST(BookCost, ARequestReadsTheSameFewBytesWhateverTheBookSize) {
  if (BytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io here";
  BookFixture fixture;
  MakeLargeBook(fixture.paths);
  const long long logSize = FileSize(fixture.paths.log);
  ASSERT_GT(logSize, 30LL << 20);
  fixture.options.dailyBackups = 2;
  fixture.options.today = MakeTimeValue(2026, 12, 1, 12, 0, 0);
  const Book book(fixture.paths.log, fixture.options);
  // The first backup ever copies the whole book, and the first signer
  // lookup makes the signer index: one-off costs, not measured.
  ASSERT_EQ(book.Append(SampleEntry("day 1")).notes.backup, BackupOutcome::kMade);
  ASSERT_FALSE(book.HasSigner("198.51.100.1", "").known);
  for (int n = 0; n < 20; ++n) book.Append(SampleEntry("day 1, more"));

  EntryPage page;
  EXPECT_LT(BytesReadBy([&] { page = book.ReadPage(0, 10); }), kBound);
  EXPECT_EQ(page.entries.size(), 10u);
  EXPECT_LT(BytesReadBy([&] { page = book.ReadPage(kEntries / 2, 10); }), kBound);
  EXPECT_EQ(page.entries.front().number, kEntries / 2);
  EXPECT_LT(BytesReadBy([&] { EXPECT_EQ(book.Count().count, kEntries + 21); }), kBound);

  const Entry middle = page.entries.front();
  EntriesDeleted deleted;
  EXPECT_LT(BytesReadBy([&] { deleted = book.Delete({EntryRef{middle.number, middle.identity}}); }),
            kBound);
  EXPECT_EQ(deleted.deleted, std::vector<int>{kEntries / 2});

  fixture.options.today = MakeTimeValue(2026, 12, 2, 12, 0, 0);
  const Book nextDay(fixture.paths.log, fixture.options);
  EntriesAdded added;
  EXPECT_LT(BytesReadBy([&] { added = nextDay.Append(SampleEntry("day 2")); }), kBound);
  EXPECT_EQ(added.notes.backup, BackupOutcome::kMade);
  EXPECT_LT(FileSize(fixture.box.path("family.2026-12-02.bak")), kBound);

  SignerFound found;
  EXPECT_LT(BytesReadBy([&] { found = book.HasSigner("10.1.134.160", ""); }), kBound);
  EXPECT_TRUE(found.known) << "visitor 100000's address";
  EXPECT_LT(BytesReadBy([&] { found = book.HasSigner("", "nobody@example.org"); }), kBound);
  EXPECT_FALSE(found.known);

  NonceFound nonce;
  EXPECT_LT(BytesReadBy([&] { nonce = book.FindByNonce("nonce199990", kSampleTime + 199990); }),
            kBound);
  ASSERT_TRUE(nonce.entry.has_value());
  EXPECT_EQ(nonce.entry->number, 199990);
}

}  // namespace
}  // namespace vellumo
