// The pending file of held entries: holding, approving, rejecting, and an
// approval killed at any moment, after which the entries stand in exactly
// one place once the next request has finished the move.
#include "store/pending_store.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "record_fixture.h"
#include "scratch_dir.h"

namespace vellumo {
namespace {

using std::string;
using Names = std::vector<string>;
using Clock = std::chrono::steady_clock;

std::vector<string> IdentitiesOf(const Names& names) {
  std::vector<string> identities;
  for (const string& name : names) identities.push_back(EntryIdentity(SampleRecord(name)));
  return identities;
}

struct Book {
  Book() {
    box.write("family.dat", DataFileOf({"a", "b"}));
  }
  PendingStore store() const { return PendingStore(BookStore(box.path("family.dat"), false)); }
  Names book() const { return NamesIn(box.read("family.dat")); }
  Names held() const { return NamesIn(box.read("family.pending")); }
  ScratchDir box;
};

TEST(PendingStore, HoldsApprovesAndRejects) {
  Book book;
  const PendingStore store = book.store();
  EXPECT_EQ(store.path(), book.box.path("family.pending"));
  EXPECT_EQ(store.Count().count, 0);
  for (const char* name : {"x", "y", "z"}) {
    EXPECT_EQ(store.Hold(SampleRecord(name)).status, StoreStatus::kDone);
  }
  EXPECT_EQ(store.Count().count, 3);

  // Asked for newest first, and twice: each goes once, in the order held.
  Decided approved = store.Approve(IdentitiesOf({"z", "x", "z"}));
  EXPECT_EQ(approved.status, StoreStatus::kDone);
  EXPECT_EQ(book.book(), (Names{"a", "b", "x", "z"}));
  EXPECT_EQ(approved.lastNumber, 4);
  EXPECT_EQ(approved.gone, IdentitiesOf({"z"}));
  EXPECT_EQ(book.held(), (Names{"y"}));
  EXPECT_FALSE(book.box.names().count("family.pending.moving"));

  Decided rejected = store.Reject(IdentitiesOf({"x", "y"}));
  EXPECT_EQ(rejected.records.size(), 1u);
  EXPECT_EQ(rejected.gone, IdentitiesOf({"x"}));
  EXPECT_EQ(book.held(), Names{});
  EXPECT_EQ(book.book(), (Names{"a", "b", "x", "z"}));
}

// A pending file named like its book's would be the book itself.
TEST(PendingStore, PathsBesideTheDataFile) {
  EXPECT_EQ(PendingFilePath("/d/family.dat"), "/d/family.pending");
  EXPECT_EQ(PendingFilePath("family"), "family.pending");
  EXPECT_EQ(PendingFilePath("/d/family.pending"), "/d/family.pending.pending");
  EXPECT_EQ(MovingFilePath("/d/family.dat"), "/d/family.pending.moving");
}

// The approval of half of many held entries is killed after delays spread
// over the time it takes; whatever it left, finishing it puts every one of
// them in the book exactly once, or (killed before its journal) leaves all
// of them held, and the other half stays held.
TEST(PendingStore, AKilledApprovalIsFinishedWithEveryEntryInOnePlace) {
  constexpr int kHeld = 400;
  constexpr int kRounds = 30;
  Names all;
  Names approved;
  Names staying;
  for (int i = 0; i < kHeld; ++i) {
    all.push_back("h" + std::to_string(i));
    (i % 2 == 0 ? approved : staying).push_back(all.back());
  }
  Book book;
  const auto reset = [&] {
    for (const char* name : {"family.pending", "family.pending.moving"}) {
      std::remove(book.box.path(name).c_str());
    }
    book.box.write("family.dat", DataFileOf({"a", "b"}));
    book.box.write("family.pending", DataFileOf(all));
  };
  const std::vector<string> identities = IdentitiesOf(approved);
  reset();
  const Clock::time_point started = Clock::now();
  ASSERT_EQ(book.store().Approve(identities).status, StoreStatus::kDone);
  const Clock::duration whole = Clock::now() - started;

  Names moved = {"a", "b"};
  moved.insert(moved.end(), approved.begin(), approved.end());
  int untouched = 0;
  int finished = 0;
  int interrupted = 0;  // rounds killed with the journal in place
  for (int round = 0; round < kRounds; ++round) {
    reset();
    const pid_t child = StartChild([&] {
      return book.store().Approve(identities).status == StoreStatus::kDone ? 0 : 1;
    });
    const Clock::time_point deadline = Clock::now() + whole * 2 * round / kRounds;
    int status = 0;
    while (Clock::now() < deadline && waitpid(child, &status, WNOHANG) != child) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    interrupted += book.box.names().count("family.pending.moving") > 0 ? 1 : 0;
    ASSERT_EQ(book.store().FinishInterruptedApproval(), StoreStatus::kDone) << round;
    EXPECT_FALSE(book.box.names().count("family.pending.moving")) << round;
    if (book.book() == Names{"a", "b"}) {
      EXPECT_EQ(book.held(), all) << round;
      ++untouched;
    } else {
      ASSERT_EQ(book.book(), moved) << round;
      ASSERT_EQ(book.held(), staying) << round;
      ++finished;
    }
  }
  EXPECT_GT(untouched, 0);
  EXPECT_GT(finished, 0);
  EXPECT_GT(interrupted, 0);
}

}  // namespace
}  // namespace vellumo
