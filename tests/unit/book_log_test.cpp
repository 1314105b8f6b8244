// A book of the current format: appending, reading pages past holes,
// deletion marks, replies and finding the entry a form made; and the index
// kept right whatever state a killed run, a lost index or a power cut left.
#include "store/book_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "store/book_index.h"
#include "store/current_book.h"
#include "store/frame.h"
#include "support/random.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

// The place of a field in the index file.
constexpr std::size_t kCoveredAt = 32;
// Offsets in the index header of the live count (8 bytes), the boot identity (16 bytes) and the
// flushed mark (8 bytes), used to spoil an index by hand.
constexpr std::size_t kLiveAt = 40;
constexpr std::size_t kBootAt = 64;
constexpr std::size_t kFlushedAt = 80;

// The 8-byte encoding PutUint64 gives, to write over a number field of the index header.
string Number8(std::uint64_t value) {
  string bytes;
  PutUint64(bytes, value);
  return bytes;
}

// Slots follow a 128-byte header, 32 bytes each, one per entry number starting at 1; number 3, for
// example, is read at 128 + 2 * 32 = 192.
Slot SlotIn(const string& index, int number) {
  return DecodeSlot(std::string_view(index).substr(128 + (number - 1) * 32, 32));
}

// Deletions and replies take the number together with the identity, so a reference with a wrong
// identity finds nothing.
EntryRef RefOf(const Entry& entry) { return EntryRef{entry.number, entry.identity}; }

struct Book : BookFixture {
  EntryPage Page(int anchor, int howMany) const {
    return ReadCurrentPage(paths, options, anchor, howMany);
  }
  // A number that is deleted or was never given returns a default Entry.
  Entry At(int number) const {
    for (const Entry& entry : All()) {
      if (entry.number == number) return entry;
    }
    return Entry();
  }
  int Count() const { return CountCurrent(paths, options).count; }
  string log() const { return box.read("family.dat"); }
  string index() const { return box.read("family.idx"); }
};

// Before anything is written CountCurrent reports the book missing; the first append makes the log
// and its index.
TEST(BookLog, ANewBookIsMadeWithItsHeader) {
  Book book;
  EXPECT_EQ(CountCurrent(book.paths, book.options).missing, true);
  EXPECT_EQ(book.Append({"a"}), (std::vector<int>{1}));
  const string head = book.log().substr(0, 64);
  EXPECT_EQ(head.substr(0, 15), "Vellumo book 3 ");
  // Traced: "Vellumo book 3 " fills bytes 0 to 14, 32 hex digits fill 15 to 46, and 16 spaces and
  // a newline end the 64-byte header at byte 63.
  EXPECT_EQ(head.find_first_not_of("0123456789abcdef", 15), 47u);
  EXPECT_EQ(head.substr(47), string(16, ' ') + "\n");
  EXPECT_EQ(book.index().substr(0, 16), "Vellumo index 3\n");
  // The index's bytes 16 to 31 are the log header's hex digits decoded, which ties an index to its
  // log.
  EXPECT_EQ(book.index().substr(16, 16), HexDecode(head.substr(15, 32)));
  // One entry makes the index its 128-byte header and one 32-byte slot.
  EXPECT_EQ(book.index().size(), 128u + 32u);
}

TEST(BookLog, EntriesComeBackAsTheyWereAppended) {
  Book book;
  Entry full = SampleEntry("Zoë");
  // A negative offset, a long IPv6 address, a 4096-byte message with a multibyte end, and every
  // optional field set, so each must survive a write and a read.
  full.utcOffset = -14400;
  full.address = "2001:db8:85a3::8a2e:370:7334";
  full.email = "zoe@example.org";
  full.message = string(4096, 'm') + "ü";
  full.countryCode = "CA";
  full.countryName = "Canada";
  full.formNonce = "f00d";
  full.notifyOnReply = true;
  const EntriesAdded added = AppendCurrent(book.paths, book.options, {SampleEntry("a"), full});
  ASSERT_EQ(added.status, StoreStatus::kDone);
  EXPECT_EQ(added.numbers, (std::vector<int>{1, 2}));
  ASSERT_EQ(added.identities.size(), 2u);
  // Each appended entry is given its own 32-byte identity.
  EXPECT_EQ(added.identities[1].size(), 32u);
  EXPECT_NE(added.identities[0], added.identities[1]);

  const Entry back = book.At(2);
  EXPECT_EQ(back.identity, added.identities[1]);
  EXPECT_EQ(back.time, kSampleTime);
  EXPECT_EQ(back.utcOffset, -14400);
  // Pointers to members check every text field in one loop.
  for (auto member : {&Entry::address, &Entry::name, &Entry::email, &Entry::message,
                      &Entry::countryCode, &Entry::countryName, &Entry::formNonce}) {
    EXPECT_EQ(back.*member, full.*member);
  }
  EXPECT_TRUE(back.notifyOnReply);
  EXPECT_FALSE(back.reply.has_value());
  EXPECT_EQ(book.Count(), 2);
}

TEST(BookLog, APageWalksDownPastHoles) {
  Book book;
  book.Append({"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  const std::vector<Entry> all = book.All();
  // The references are given out of order, yet the numbers deleted come back sorted.
  const EntriesDeleted deleted = DeleteCurrent(
      book.paths, book.options, {RefOf(all[8]), RefOf(all[4]), RefOf(all[5])});
  EXPECT_EQ(deleted.deleted, (std::vector<int>{5, 6, 9}));
  EXPECT_EQ(deleted.count, 7);

  struct Case {
    int anchor;
    std::vector<int> shown;
    int older;
    int newer;
  };
  // Traced for anchor 1: only entry 1 is shown, and the three live entries above it are 2, 3 and
  // 4, so "newer" is 4; a deleted anchor such as 9 or 6 starts at the next live number below it,
  // an anchor of 0 or past the newest starts at the newest, and 0 means there is no further page.
  const Case cases[] = {
      {0, {10, 8, 7}, 4, 0},  {99, {10, 8, 7}, 4, 0}, {9, {8, 7, 4}, 3, 10},
      {4, {4, 3, 2}, 1, 10},  {1, {1}, 0, 4},         {6, {4, 3, 2}, 1, 10},
  };
  for (const Case& c : cases) {
    const EntryPage page = book.Page(c.anchor, 3);
    EXPECT_EQ(NumbersOf(page.entries), c.shown) << c.anchor;
    EXPECT_EQ(page.older, c.older) << c.anchor;
    EXPECT_EQ(page.newer, c.newer) << c.anchor;
    EXPECT_EQ(page.count, 7);
    EXPECT_EQ(page.newest, 10);
  }
  // Numbers go on from the highest ever given.
  EXPECT_EQ(book.Append({"11"}), (std::vector<int>{11}));
}

TEST(BookLog, ADeletionNeedsTheEntryItNames) {
  Book book;
  book.Append({"a", "b", "c"});
  const std::vector<Entry> all = book.All();
  const string logBefore = book.log();
  const EntriesDeleted none = DeleteCurrent(
      book.paths, book.options,
      {EntryRef{2, all[0].identity}, EntryRef{4, all[0].identity}, EntryRef{0, ""}});
  EXPECT_EQ(none.deleted, std::vector<int>{});
  EXPECT_EQ(none.gone.size(), 3u);
  EXPECT_EQ(book.log(), logBefore) << "nothing to delete writes nothing";

  // A duplicate reference deletes the entry once, and a second call reports it gone without
  // deleting again.
  const EntriesDeleted once =
      DeleteCurrent(book.paths, book.options, {RefOf(all[1]), RefOf(all[1])});
  EXPECT_EQ(once.deleted, std::vector<int>{2});
  EXPECT_EQ(once.gone.size(), 1u);
  EXPECT_EQ(DeleteCurrent(book.paths, book.options, {RefOf(all[1])}).gone.size(), 1u);
  EXPECT_EQ(book.Names(), (Names{"a", "c"}));

  const IndexHeader header = [&] {
    IndexHeader read;
    DecodeIndexHeader(book.index(), read);
    return read;
  }();
  const Slot deleted = SlotIn(book.index(), 2);
  EXPECT_EQ(deleted.flags & kSlotDeleted, kSlotDeleted);
  // The entry's frame and its deletion mark are dead bytes now.
  EXPECT_EQ(header.dead, deleted.length + (book.log().size() - logBefore.size()));
  EXPECT_EQ(header.live, 2u);
}

TEST(BookLog, ARepliesStaysWithItsEntry) {
  Book book;
  book.Append({"a", "b"});
  const Entry b = book.At(2);
  const Reply first{kSampleTime + 60, kSampleOffset, "Thank you!"};
  EXPECT_EQ(SetCurrentReply(book.paths, book.options, RefOf(b), first).status, StoreStatus::kDone);
  // The newest entry is "b", so the first entry of a one-entry page is the replied one.
  Entry replied = book.Page(0, 1).entries.front();
  ASSERT_TRUE(replied.reply.has_value());
  EXPECT_EQ(replied.reply->text, "Thank you!");
  EXPECT_EQ(replied.reply->time, kSampleTime + 60);
  EXPECT_EQ(replied.identity, b.identity);

  const Reply second{kSampleTime + 120, kSampleOffset, "Thank you — again."};
  // A second reply replaces the first, and entry 1 never gets one.
  SetCurrentReply(book.paths, book.options, RefOf(b), second);
  replied = book.At(2);
  EXPECT_EQ(replied.reply->text, "Thank you — again.");
  EXPECT_FALSE(book.At(1).reply.has_value());

  EXPECT_EQ(SetCurrentReply(book.paths, book.options, RefOf(b), std::nullopt).status,
            StoreStatus::kDone);
  EXPECT_FALSE(book.At(2).reply.has_value());
  const string log = book.log();
  SetCurrentReply(book.paths, book.options, RefOf(b), std::nullopt);
  EXPECT_EQ(book.log(), log) << "removing a reply that is not there writes nothing";

  // A reference with a wrong identity, and later a deleted entry, are both refused as gone.
  EXPECT_TRUE(SetCurrentReply(book.paths, book.options, EntryRef{2, "0000"}, first).gone);
  DeleteCurrent(book.paths, book.options, {RefOf(b)});
  EXPECT_TRUE(SetCurrentReply(book.paths, book.options, RefOf(b), first).gone);
}

TEST(BookLog, FindsTheEntryAFormMade) {
  Book book;
  std::vector<Entry> entries = SampleEntries({"a", "b", "c"});
  entries[0].formNonce = "aaaa";
  entries[1].formNonce = "bbbb";
  entries[1].time = kSampleTime + 100;
  entries[2].time = kSampleTime + 200;
  AppendCurrent(book.paths, book.options, entries);
  struct Case {
    const char* nonce;
    std::int64_t notBefore;
    const char* found;  // the name, or "" for none
  };
  // An entry counts only if its time is not before notBefore: "b" is at kSampleTime + 100, so +
  // 101 misses it. "c" is given no nonce, yet an empty nonce finds nothing.
  const Case cases[] = {
      {"bbbb", kSampleTime, "b"},
      {"bbbb", kSampleTime + 100, "b"},
      {"bbbb", kSampleTime + 101, ""},  // older than the form can be
      {"aaaa", kSampleTime, "a"},
      {"cccc", 0, ""},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    const NonceFound found = FindCurrentByNonce(book.paths, book.options, c.nonce, c.notBefore);
    EXPECT_EQ(found.status, StoreStatus::kDone);
    EXPECT_EQ(found.entry ? found.entry->name : "", c.found) << c.nonce << " " << c.notBefore;
  }
  DeleteCurrent(book.paths, book.options, {RefOf(book.At(2))});
  // A deleted entry is no longer found by its nonce.
  EXPECT_FALSE(FindCurrentByNonce(book.paths, book.options, "bbbb", 0).entry.has_value());
}

// A writer killed after its frame reached the log and before the index:
// readers see the entry without writing, and the next writer catches up.
TEST(BookLog, AnIndexBehindTheLogIsCaughtUp) {
  Book book;
  book.Append({"a", "b", "c"});
  const Entry b = book.At(2);
  Entry d = SampleEntry("d");
  d.identity = "dd";
  // An entry frame for number 4 and a deletion mark for entry 2, written straight into the log so
  // the index knows neither.
  const string behind = EntryFrame(d, 4) + DeletionFrame(2, b.identity, kSampleTime, 0);
  const string index = book.index();
  const std::uint64_t before = book.log().size();
  {
    const BookFile log(book.paths.log, BookFile::Mode::kAppend);
    long long end = 0;
    ASSERT_EQ(log.Append(behind, end), WriteFailure::kNone);
  }
  // Reads replay the frames past the index: "d" is shown and "b" is not, while the index file
  // stays the same.
  EXPECT_EQ(book.Names(), (Names{"a", "c", "d"}));
  EXPECT_EQ(book.Count(), 3);
  EXPECT_EQ(NumbersOf(book.Page(0, 5).entries), (std::vector<int>{4, 3, 1}));
  EXPECT_EQ(book.index(), index) << "a reader never writes the index";

  // The next append brings the index up to the whole log before adding; slot 4 points at the old
  // end of the log, where "d" begins.
  EXPECT_EQ(book.Append({"e"}), std::vector<int>{5});
  IndexHeader header;
  ASSERT_TRUE(DecodeIndexHeader(book.index(), header));
  EXPECT_EQ(header.covered, book.log().size());
  EXPECT_EQ(header.live, 4u);
  EXPECT_EQ(SlotIn(book.index(), 4).offset, before);
}

TEST(BookLog, AnIndexThatCannotBeTrustedIsMadeAgain) {
  struct Case {
    const char* what;
    std::function<void(string&)> spoil;  // of the index bytes; nothing left: no index
  };
  // Each case spoils a copy of a good index; a book of four entries with entry 3 deleted must read
  // the same after the index is made again.
  const Case cases[] = {
      {"missing", [](string& index) { index.clear(); }},
      {"of another generation", [](string& index) { index[20] = static_cast<char>(index[20] ^ 1); }},
      {"covering more than the log", [](string& index) {
         // A covered length of 2^30, far past the end of this log.
         index.replace(kCoveredAt, 8, Number8(1 << 30));
       }},
      {"not an index", [](string& index) { index = string(200, 'x'); }},
  };
  for (const Case& c : cases) {
    Book book;
    book.Append({"a", "b", "c", "d"});
    DeleteCurrent(book.paths, book.options, {RefOf(book.At(3))});
    string index = book.index();
    c.spoil(index);
    // An emptied index means the file is removed rather than written empty.
    if (index.empty()) {
      std::remove(book.paths.index.c_str());
    } else {
      book.box.write("family.idx", index);
    }
    EXPECT_EQ(NumbersOf(book.Page(0, 5).entries), (std::vector<int>{4, 2, 1})) << c.what;
    EXPECT_EQ(book.Count(), 3) << c.what;
    EXPECT_EQ(book.Append({"e"}), std::vector<int>{5}) << c.what;
  }
}

// The deletion mark a compaction keeps for the highest number lets a
// rebuilt index go on counting from it.
TEST(BookLog, ARebuiltIndexNeverGivesANumberTwice) {
  Book book;
  book.Append({"a"});
  {
    const BookFile log(book.paths.log, BookFile::Mode::kAppend);
    long long end = 0;
    // Only a deletion mark names number 7; no entry frame for it exists.
    log.Append(DeletionFrame(7, "gone", kSampleTime, 0), end);
  }
  std::remove(book.paths.index.c_str());
  // The rebuilt index counts from the highest number any frame names, so the next entry is 8, not
  // 2.
  EXPECT_EQ(book.Append({"b"}), std::vector<int>{8});
}

TEST(BookLog, APartialFrameAtTheEndIsSetAsideBeforeTheNextAppend) {
  Book book;
  book.Append({"a", "b"});
  const string whole = book.log();
  Entry c = SampleEntry("c");
  c.identity = "cc";
  // The first 40 bytes of a frame for number 3, as a write cut short would leave them.
  const string partial = EntryFrame(c, 3).substr(0, 40);
  book.box.write("family.dat", whole + partial);
  EXPECT_EQ(book.Names(), (Names{"a", "b"}));
  EXPECT_EQ(book.log(), whole + partial) << "a reader leaves the tail to a writer";

  // The append moves the 40 bytes to "family.torn" and gives number 3 again, as the cut frame
  // never counted.
  const EntriesAdded added = AppendCurrent(book.paths, book.options, SampleEntries({"d"}));
  EXPECT_EQ(added.numbers, std::vector<int>{3});
  EXPECT_EQ(added.notes.setAsideBytes, 40);
  EXPECT_EQ(book.box.read("family.torn"), partial);
  EXPECT_EQ(book.log().substr(0, whole.size()), whole);
  EXPECT_EQ(book.Names(), (Names{"a", "b", "d"}));
}

TEST(BookLog, AHeaderCutShortStartsTheBookAgain) {
  Book book;
  // Ten bytes, not even a whole header: a reader sees an empty book and the next append starts a
  // new one.
  book.box.write("family.dat", "Vellumo bo");
  EXPECT_EQ(book.Count(), 0);
  const EntriesAdded added = AppendCurrent(book.paths, book.options, SampleEntries({"a"}));
  EXPECT_EQ(added.numbers, std::vector<int>{1});
  EXPECT_EQ(added.notes.setAsideBytes, 10);
  EXPECT_EQ(book.box.read("family.torn"), "Vellumo bo");
  EXPECT_EQ(book.Names(), Names{"a"});
}

// A power cut may keep some of the index's unflushed writes and lose
// others: an index last written in another boot has the frames from its
// flushed mark applied again and its counts taken again.
TEST(BookLog, AnIndexFromAnotherBootIsRepaired) {
  Book book;
  book.Append({"a", "b"});
  IndexHeader header;
  ASSERT_TRUE(DecodeIndexHeader(book.index(), header));
  // The covered length after two entries, to be written back as the flushed mark later.
  const std::uint64_t flushed = header.covered;
  book.Append({"c"});
  book.Append({"d"});
  DeleteCurrent(book.paths, book.options, {RefOf(book.At(1))});
  string index = book.index();
  // The index now claims another boot, only "a" and "b" flushed and 99 live entries; slot 3 is
  // zeroed, slot 4 dropped and the deletion flag of "a" cleared.
  index.replace(kFlushedAt, 8, Number8(flushed));
  index.replace(kBootAt, 16, string(16, '\x5a'));
  index.replace(kLiveAt, 8, Number8(99));
  index.replace(128 + 2 * 32, 32, string(32, '\0'));  // "c" never reached the disk
  index.resize(128 + 3 * 32);                          // nor "d"
  Slot first = SlotIn(index, 1);
  first.flags = 0;  // nor the deletion of "a"
  index.replace(128, 32, EncodeSlot(first));
  book.box.write("family.idx", index);

  // Frames from the flushed mark are applied again, so "c", "d" and the deletion of "a" are back
  // and the live count is taken again.
  EXPECT_EQ(book.Names(), (Names{"b", "c", "d"}));
  EXPECT_EQ(book.Count(), 3);
  ASSERT_TRUE(DecodeIndexHeader(book.index(), header));
  // The reads above already wrote the repaired index, with this boot's identity and a flushed mark
  // at the end of the log.
  EXPECT_EQ(header.boot, BootIdentity());
  EXPECT_EQ(header.flushed, book.log().size());
  EXPECT_EQ(book.Append({"e"}), std::vector<int>{5});
}

// A frame the disk spoilt in the middle of the log is passed over: the
// entries after it stay, and nothing is cut.
TEST(BookLog, ADamagedFrameInsideTheLogIsPassedOver) {
  Book book;
  book.Append({"a", "b", "c"});
  const Slot b = SlotIn(book.index(), 2);
  string log = book.log();
  // Flips one bit in the middle of "b"'s frame, and the index is removed so that a rebuild must
  // scan the log.
  log[b.offset + b.length / 2] ^= 0x20;
  book.box.write("family.dat", log);
  std::remove(book.paths.index.c_str());
  EXPECT_EQ(book.Names(), (Names{"a", "c"}));
  EXPECT_EQ(book.log(), log);
  // Number 4 follows "c", and no bytes are set aside, since the damage is not at the end.
  EXPECT_EQ(book.Append({"d"}), std::vector<int>{4});
  EXPECT_FALSE(book.box.names().count("family.torn"));
}

TEST(BookLog, AnEntryThatIsNotUtf8IsRefusedWithTheOthers) {
  Book book;
  book.Append({"a"});
  const string log = book.log();
  std::vector<Entry> entries = SampleEntries({"b", "c"});
  // The byte 0xE9 on its own is not UTF-8; the whole batch is refused, "b" included, and the log
  // is not touched.
  entries[1].message = "caf\xE9";
  EXPECT_EQ(AppendCurrent(book.paths, book.options, entries).status, StoreStatus::kFailed);
  EXPECT_EQ(book.log(), log);
}

TEST(BookLog, TheStateMovesWithEveryChangeOnly) {
  Book book;
  book.Append({"a"});
  const string first = CountCurrent(book.paths, book.options).state;
  EXPECT_EQ(book.Page(0, 10).state, first);
  book.Append({"b"});
  const string second = CountCurrent(book.paths, book.options).state;
  SetCurrentReply(book.paths, book.options, RefOf(book.At(1)), Reply{0, 0, "r"});
  const string third = CountCurrent(book.paths, book.options).state;
  DeleteCurrent(book.paths, book.options, {RefOf(book.At(2))});
  const string fourth = CountCurrent(book.paths, book.options).state;
  // Count and page give the same state while nothing changes, and an append, a reply and a
  // deletion each give a new one: four distinct states.
  EXPECT_EQ((std::set<string>{first, second, third, fourth}).size(), 4u);
}

}  // namespace
}  // namespace vellumo
