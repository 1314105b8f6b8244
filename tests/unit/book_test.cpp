// The facade over both formats: a new book is made in the current format,
// an old book keeps its file and code and hands out the same values, and a
// call that meets a conversion's new log goes on with the current code.
#include "store/book.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "record_fixture.h"
#include "scoped_time_zone.h"
#include "store/book_erasure.h"
#include "store/book_store.h"
#include "store/erasure.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

// Gathers every entry that ReadAll hands to the callback, in the order it hands them.
std::vector<Entry> AllOf(const Book& book) {
  std::vector<Entry> entries;
  book.ReadAll([&](const Entry& entry) {
    entries.push_back(entry);
    return true;
  });
  return entries;
}

TEST(Book, ANewBookIsMadeInTheCurrentFormat) {
  ScratchDir box;
  // A book on a path with no file is kNew until its first append, which creates the file in the
  // current format and numbers the entry 1.
  const Book book(box.path("family.dat"));
  EXPECT_EQ(book.format(), BookFormat::kNew);
  EXPECT_TRUE(book.Count().missing);
  EXPECT_EQ(book.Append(SampleEntry("a")).numbers, std::vector<int>{1});
  EXPECT_EQ(book.format(), BookFormat::kCurrent);
  box.write("empty.dat", "");
  // An empty file is treated like a new book: its first entry is 1 and the file gains the current
  // format's header.
  EXPECT_EQ(Book(box.path("empty.dat")).Append(SampleEntry("b")).numbers, std::vector<int>{1});
  EXPECT_EQ(box.read("empty.dat").substr(0, 15), "Vellumo book 3 ");
}

TEST(Book, AnOldBookKeepsItsFileAndGivesTheSameValues) {
  const ScopedTimeZone london(kLondonRule);
  ScratchDir box;
  box.write("family.dat", DataFileOf({"a", "b", "c", "d"}));
  const Book book(box.path("family.dat"));
  ASSERT_EQ(book.format(), BookFormat::kOld);
  EXPECT_EQ(book.Count().count, 4);

  const EntryPage page = book.ReadPage(0, 3);
  // Page 0 is newest first, 4, 3, 2; older points on to 1 and newer is 0, while the next page's
  // newer is 4.
  EXPECT_EQ(NumbersOf(page.entries), (std::vector<int>{4, 3, 2}));
  EXPECT_EQ(page.older, 1);
  EXPECT_EQ(page.newer, 0);
  EXPECT_EQ(book.ReadPage(1, 3).newer, 4);
  EXPECT_EQ(page.entries[0].identity, EntryIdentity(SampleRecord("d")));

  // The name and message use characters outside windows-1252, which the old format stores as
  // numeric character references.
  Entry post = SampleEntry("Łukasz");
  post.message = "Zażółć";
  const EntriesAdded added = book.Append(post);
  EXPECT_EQ(added.numbers, std::vector<int>{5});
  // The append keeps the old layout: five records of kRecordSize bytes each.
  EXPECT_EQ(box.read("family.dat").size(), 5 * kRecordSize) << "still records of the old format";
  const Entry back = AllOf(book).back();
  EXPECT_EQ(back.identity, added.identities.front());
  EXPECT_EQ(back.name, "&#321;ukasz") << "as a browser sends it in a windows-1252 form";
  EXPECT_EQ(back.time, post.time);

  const std::vector<Entry> all = AllOf(book);
  // Deletion goes by number and identity here too, as BookStore's does.
  const EntriesDeleted deleted = book.Delete({EntryRef{2, all[1].identity}});
  EXPECT_EQ(deleted.deleted, std::vector<int>{2});
  EXPECT_EQ(NamesOf(AllOf(book)), (Names{"a", "c", "d", "&#321;ukasz"}));

  // The old format has no room for a reply, so the call reports needsConversion instead of storing
  // it.
  const ReplySet reply = book.SetReply(EntryRef{1, all[0].identity}, Reply{0, 0, "thanks"});
  EXPECT_TRUE(reply.needsConversion);
  EXPECT_FALSE(book.FindByNonce("abcd", 0).entry.has_value());
  EXPECT_TRUE(book.HasSigner("192.168.1.20", "").known);
  EXPECT_FALSE(book.HasSigner("192.168.1.21", "").known);
}

TEST(Book, HeldEntriesOfAnOldBook) {
  ScratchDir box;
  box.write("family.dat", DataFileOf({"a"}));
  const Book book(box.path("family.dat"));
  // The held entry goes into family.pending beside the data file, and approving it appends it as
  // number 2.
  const HeldAdded held = book.Hold(SampleEntry("x"));
  EXPECT_EQ(held.held, 1);
  EXPECT_EQ(NamesIn(box.read("family.pending")), Names{"x"});
  EXPECT_EQ(book.CountHeld().count, 1);
  const HeldDecided approved = book.Approve({held.identity});
  EXPECT_EQ(approved.lastNumber, 2);
  EXPECT_EQ(NamesOf(AllOf(book)), (Names{"a", "x"}));
}

// The old code, finding an entry log where it expected records (a
// conversion got there first), says busy instead of writing records into
// it; the facade then takes the current format's way.
TEST(Book, TheOldCodeNeverWritesIntoAnEntryLog) {
  ScratchDir box;
  const Book book(box.path("family.dat"));
  book.Append(SampleEntry("a"));
  const string log = box.read("family.dat");
  // The facade has already written an entry log, so this old-format store finds no records:
  // append, count and compact all answer kBusy, and the bytes stay untouched.
  const BookStore old(box.path("family.dat"), false);
  EXPECT_EQ(old.Append(SampleRecord("b")).status, StoreStatus::kBusy);
  EXPECT_EQ(old.Count().status, StoreStatus::kBusy);
  EXPECT_EQ(old.Compact().status, StoreStatus::kBusy);
  EXPECT_EQ(box.read("family.dat"), log);
}

// An erasure leaves no byte of the person's entries in the book's files.
TEST(Book, AnErasureLeavesNoTraceInTheBookOrItsBackups) {
  BookFixture fixture;
  // Keeps up to three daily backups; the second Book, opened with a later today, writes a dated
  // backup that the assertion below requires.
  fixture.options.dailyBackups = 3;
  const Book book(fixture.paths.log, fixture.options);
  Entry ann = SampleEntry("Ann");
  ann.email = "ann@example.org";
  ann.message = "Ann's secret message";
  Entry fromHome = SampleEntry("Someone");
  fromHome.address = "2001:db8::99";
  fromHome.message = "From Ann's address";
  book.AppendAll({SampleEntry("a"), ann, SampleEntry("b")});
  fixture.options.today = MakeTimeValue(2026, 12, 4, 12, 0, 0);
  const Book nextDay(fixture.paths.log, fixture.options);
  nextDay.AppendAll({fromHome, SampleEntry("c")});
  nextDay.Hold(ann);
  fixture.box.write("family.torn", "a torn frame with ann@example.org in it");
  ASSERT_FALSE(fixture.box.read("family.2026-12-04.bak").empty());

  // Each typed target differs in spelling from what was stored, letter case for the e-mail and a
  // longer written form for the address, yet each erases exactly one entry.
  for (const char* typed : {"ANN@example.org", "2001:db8:0::99"}) {
    const PersonErased erased = ErasePerson(nextDay, *ReadErasureTarget(typed));
    EXPECT_EQ(erased.status, StoreStatus::kDone) << typed;
    EXPECT_EQ(erased.entries, 1) << typed;
  }
  EXPECT_EQ(NamesOf(AllOf(nextDay)), (Names{"a", "b", "c"}));
  EXPECT_EQ(nextDay.CountHeld().count, 0);
  // Every file left in the directory is searched, so the data, the pending file and the dated
  // backups are all covered.
  for (const string& name : fixture.box.names()) {
    const string bytes = fixture.box.read(name);
    EXPECT_EQ(bytes.find("secret"), string::npos) << name;
    EXPECT_EQ(bytes.find("From Ann"), string::npos) << name;
    EXPECT_EQ(bytes.find("ann@example.org"), string::npos) << name;
  }
  // The torn file is removed entirely rather than rewritten.
  EXPECT_FALSE(fixture.box.names().count("family.torn"));
}

}  // namespace
}  // namespace vellumo
