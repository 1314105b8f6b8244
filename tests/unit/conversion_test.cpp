// Converting a book of the old format: every whole record becomes the same
// entry (number, identity, text, date and time), blank records stay holes, a
// torn end goes aside, and a disk too full refuses with nothing changed.
#include "store/conversion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "child_process.h"
#include "record_fixture.h"
#include "scoped_time_zone.h"
#include "store/book.h"
#include "store/pending_store.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

std::vector<Entry> AllOf(const Book& book) {
  std::vector<Entry> entries;
  book.ReadAll([&](const Entry& entry) {
    entries.push_back(entry);
    return true;
  });
  return entries;
}

void ExpectSameEntries(const std::vector<Entry>& before, const std::vector<Entry>& after) {
  ASSERT_EQ(before.size(), after.size());
  for (std::size_t n = 0; n < before.size(); ++n) {
    EXPECT_EQ(after[n].number, before[n].number);
    EXPECT_EQ(after[n].identity, before[n].identity);
    EXPECT_EQ(after[n].time, before[n].time);
    EXPECT_EQ(after[n].utcOffset, before[n].utcOffset);
    for (auto member : {&Entry::address, &Entry::name, &Entry::email, &Entry::message,
                        &Entry::countryCode, &Entry::countryName}) {
      EXPECT_EQ(after[n].*member, before[n].*member) << before[n].name;
    }
  }
}

// A record of windows-1252 text, with a country, a long IPv6 address and an
// e-mail address.
EntryRecord RichRecord() {
  EntryFields fields;
  fields.ip = "2001:db8:85a3:0:0:8a2e:370:7334";
  fields.name = "Zo\xEB";
  fields.email = "zoe@example.org";
  fields.message = "Caf\xE9 \x80 5 \x93quoted\x94";
  fields.countryCode = "FR";
  fields.countryName = "France";
  return BuildEntryRecord(MakeTimeValue(2011, 1, 5, 9, 30, 0), fields);
}

TEST(Conversion, EveryEntryStaysTheSame) {
  const ScopedTimeZone london(kLondonRule);
  ScratchDir box;
  string old = DataFileOf({"a", "", "b"});
  old += string(RecordBytes(RichRecord())) + DataFileOf({""});
  box.write("family.dat", old);
  const Book book(box.path("family.dat"));
  ASSERT_EQ(book.format(), BookFormat::kOld);
  const std::vector<Entry> before = AllOf(book);
  ASSERT_EQ(NumbersOf(before), (std::vector<int>{1, 3, 4}));
  EXPECT_EQ(before[2].name, "Zoë");
  EXPECT_EQ(before[2].message, "Café € 5 “quoted”");
  EXPECT_EQ(before[2].address, "2001:db8:85a3:0:0:8a2e:370:7334");
  EXPECT_EQ(before[2].utcOffset, 0);          // January in London
  EXPECT_EQ(before[0].utcOffset, 3600);       // June: summer time
  EXPECT_EQ(before[0].time, kSampleTime);     // 14:03:09 BST is 13:03:09 UTC

  const Converted converted = book.ConvertToCurrent();
  ASSERT_EQ(converted.status, StoreStatus::kDone);
  EXPECT_EQ(converted.entries, 3);
  EXPECT_EQ(converted.setAsideBytes, 0);
  EXPECT_EQ(book.format(), BookFormat::kCurrent);
  ExpectSameEntries(before, AllOf(book));
  EXPECT_EQ(box.read(FileNameOf(converted.oldFileKept)), old);
  EXPECT_EQ(book.Count().count, 3);
  // The blank last record keeps its number.
  EXPECT_EQ(book.Append(SampleEntry("c")).numbers, std::vector<int>{6});
  EXPECT_TRUE(book.ConvertToCurrent().alreadyCurrent);
}

// A torn end of either record size: the whole records are converted, the
// tail goes aside.
TEST(Conversion, ATornEndOfEitherSizeGoesAside) {
  for (std::size_t size : {kRecordSize, kOldRecordSize}) {
    for (std::size_t tail : {std::size_t{0}, std::size_t{100}, size - 1}) {
      ScratchDir box;
      string old;
      for (const char* name : {"a", "b", "c"}) {
        old += string(RecordBytes(SampleRecord(name))).substr(0, size);
      }
      const string torn = string(RecordBytes(SampleRecord("d"))).substr(0, tail);
      box.write("family.dat", old + torn);
      const Book book(box.path("family.dat"));
      const Converted converted = book.ConvertToCurrent();
      const string label = std::to_string(size) + "+" + std::to_string(tail);
      ASSERT_EQ(converted.status, StoreStatus::kDone) << label;
      EXPECT_EQ(NamesOf(AllOf(book)), (Names{"a", "b", "c"})) << label;
      EXPECT_EQ(converted.setAsideBytes, static_cast<long long>(tail)) << label;
      EXPECT_EQ(box.read("family.torn"), torn) << label;
      if (size == kOldRecordSize) {
        // Read padded with spaces, as the old code converted such records.
        string padded(RecordBytes(SampleRecord("a")).substr(0, size));
        padded.resize(kRecordSize, ' ');
        EntryRecord record;
        padded.copy(RecordBytes(record), kRecordSize);
        EXPECT_EQ(AllOf(book).front().identity, EntryIdentity(record)) << label;
      }
    }
  }
}

TEST(Conversion, HeldEntriesAndOldCopiesComeAlong) {
  ScratchDir box;
  box.write("family.dat", DataFileOf({"a"}));
  box.write("family.pending", DataFileOf({"x", "y"}));
  box.write("family.2026-12-01.bak", DataFileOf({"old"}));
  const Book book(box.path("family.dat"));
  const std::vector<string> heldBefore = NamesOf(book.ReadHeld().entries);
  ASSERT_EQ(book.ConvertToCurrent().status, StoreStatus::kDone);
  EXPECT_EQ(NamesOf(book.ReadHeld().entries), heldBefore);
  EXPECT_EQ(box.read("family.pending").substr(0, 15), "Vellumo held 3 ");
  EXPECT_EQ(box.read("family.old-format-2026-12-01.bak"), DataFileOf({"old"}));
  EXPECT_FALSE(box.names().count("family.2026-12-01.bak"));
  const HeldDecided approved = book.Approve({book.ReadHeld().entries[1].identity});
  EXPECT_EQ(approved.lastNumber, 2);
  EXPECT_EQ(NamesOf(AllOf(book)), (Names{"a", "y"}));
}

// A disk that fills up: a file size limit stops a write halfway, and a file
// system too small for the new log is seen before anything is written.
TEST(Conversion, AFullDiskRefusesWithNothingChanged) {
  ScratchDir box;
  std::vector<string> names;
  for (int n = 0; n < 200; ++n) names.push_back("entry" + std::to_string(n));
  const string old = DataFileOf(names);
  box.write("family.dat", old);
  const int status = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{20000, 20000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Converted converted = Book(box.path("family.dat")).ConvertToCurrent();
    return converted.status == StoreStatus::kNoSpace ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the conversion should fail for want of space";
  EXPECT_EQ(box.read("family.dat"), old);
  for (const string& name : box.names()) {
    EXPECT_TRUE(name == "family.dat" || name == "family.lock") << name;
  }
  EXPECT_EQ(Book(box.path("family.dat")).ConvertToCurrent().status, StoreStatus::kDone);

  if (geteuid() != 0) return;  // a small file system of its own needs root
  ScratchDir mountPoint;
  if (mount("tmpfs", mountPoint.dir().c_str(), "tmpfs", 0, "size=256k") != 0) return;
  std::vector<string> more;
  for (int n = 0; n < 40; ++n) more.push_back("entry" + std::to_string(n));
  const string small = DataFileOf(more);  // 166 KiB of the 256
  mountPoint.write("family.dat", small);
  const Converted refused = Book(mountPoint.path("family.dat")).ConvertToCurrent();
  EXPECT_EQ(refused.status, StoreStatus::kNoSpace);
  EXPECT_EQ(mountPoint.read("family.dat"), small);
  EXPECT_FALSE(mountPoint.names().count("family.convert.dat"));
  umount(mountPoint.dir().c_str());
}

}  // namespace
}  // namespace vellumo
