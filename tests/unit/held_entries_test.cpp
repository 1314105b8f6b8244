// Held entries of a book of the current format: holding, approving and
// rejecting, a partial frame set aside before the next hold, and a file of
// the old format left by a conversion read and rewritten in frames.
#include "store/held_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "record_fixture.h"
#include "store/book.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;

struct Held : BookFixture {
  Held() { Append({"a", "b"}); }
  std::vector<string> Hold(const std::vector<string>& names) const {
    std::vector<string> identities;
    for (const string& name : names) identities.push_back(HoldEntry(paths, options, SampleEntry(name)).identity);
    return identities;
  }
  std::vector<string> HeldNames() const { return NamesOf(ReadHeld(paths, options).entries); }
};

TEST(HeldEntries, HoldApproveAndReject) {
  Held book;
  EXPECT_EQ(book.HeldNames(), Names{});
  const std::vector<string> ids = book.Hold({"x", "y", "z"});
  EXPECT_EQ(book.box.read("family.pending").substr(0, 15), "Vellumo held 3 ");
  EXPECT_EQ(book.HeldNames(), (Names{"x", "y", "z"}));

  // Asked for newest first, and twice: each goes once, in the order held.
  const HeldDecided approved = ApproveHeld(book.paths, book.options, {ids[2], ids[0], ids[2]});
  EXPECT_EQ(approved.status, StoreStatus::kDone);
  EXPECT_EQ(NamesOf(approved.entries), (Names{"x", "z"}));
  EXPECT_EQ(NumbersOf(approved.entries), (std::vector<int>{3, 4}));
  EXPECT_EQ(approved.lastNumber, 4);
  EXPECT_EQ(approved.gone, std::vector<string>{ids[2]});
  EXPECT_EQ(book.Names(), (Names{"a", "b", "x", "z"}));
  EXPECT_EQ(book.All()[2].identity, ids[0]) << "an approved entry keeps its identity";
  EXPECT_EQ(book.HeldNames(), Names{"y"});
  EXPECT_FALSE(book.box.names().count("family.pending.moving"));

  const HeldDecided rejected = RejectHeld(book.paths, book.options, {ids[0], ids[1]});
  EXPECT_EQ(NamesOf(rejected.entries), Names{"y"});
  EXPECT_EQ(rejected.gone, std::vector<string>{ids[0]});
  EXPECT_EQ(book.HeldNames(), Names{});
  EXPECT_EQ(book.Names(), (Names{"a", "b", "x", "z"}));
}

TEST(HeldEntries, APartialFrameIsSetAsideBeforeTheNextHold) {
  Held book;
  book.Hold({"x"});
  const string whole = book.box.read("family.pending");
  Entry partial = SampleEntry("cut");
  partial.identity = "cc";
  const string cut = EntryFrame(partial, 2).substr(0, 30);
  book.box.write("family.pending", whole + cut);
  EXPECT_EQ(book.HeldNames(), Names{"x"});
  const HeldAdded added = HoldEntry(book.paths, book.options, SampleEntry("y"));
  EXPECT_EQ(added.held, 2);
  EXPECT_EQ(added.setAsideBytes, 30);
  EXPECT_EQ(book.box.read("family.torn"), cut);
  EXPECT_EQ(book.HeldNames(), (Names{"x", "y"}));
}

// A conversion killed between the book and its held entries leaves the
// held entries in records: they read as entries, and the next change of
// the file writes them in frames.
TEST(HeldEntries, AnOldFileOfHeldEntriesIsTakenOver) {
  Held book;
  book.box.write("family.pending", DataFileOf({"x", "", "y"}) + "torn");
  EXPECT_EQ(book.HeldNames(), (Names{"x", "y"}));
  const HeldAdded added = HoldEntry(book.paths, book.options, SampleEntry("z"));
  EXPECT_EQ(added.held, 3);
  EXPECT_EQ(book.box.read("family.torn"), "torn");
  EXPECT_EQ(book.box.read("family.pending").substr(0, 15), "Vellumo held 3 ");
  const std::vector<Entry> held = ReadHeld(book.paths, book.options).entries;
  EXPECT_EQ(NamesOf(held), (Names{"x", "y", "z"}));
  EXPECT_EQ(held[0].identity, EntryIdentity(SampleRecord("x")));
}

TEST(HeldEntries, AFormsEntryIsFoundWhileHeld) {
  Held book;
  Entry held = SampleEntry("x");
  held.formNonce = "abcd";
  HoldEntry(book.paths, book.options, held);
  const NonceFound found = Book(book.paths.log, book.options).FindByNonce("abcd", 0);
  ASSERT_TRUE(found.entry.has_value());
  EXPECT_EQ(found.entry->name, "x");
  EXPECT_TRUE(found.held);
}

}  // namespace
}  // namespace vellumo
