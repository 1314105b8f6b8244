// Two administrators deciding one held entry at the same moment, and an
// approval killed between its writes: the entry ends in exactly one place,
// in the book once or nowhere, never in both files and never lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lock_waiters.h"
#include "moderation_fixture.h"

namespace {

using vtest::EntryNames;
using vtest::HeldBook;
using vtest::HeldEntry;
using vtest::LocationOf;
using vtest::Response;

constexpr const char* kWorkingLock = "Vellumo.$$$.lock";
constexpr const char* kJournal = "Family.pending.moving";

// Holds the lock that every decision and every rewrite of the book takes
// turns on, as a decision in progress does.
class HeldWorkingLock {
 public:
  explicit HeldWorkingLock(const vtest::Sandbox& box)
      : fd_(open(box.path(kWorkingLock).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    locked_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~HeldWorkingLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool locked() const { return locked_; }
  void Release() { flock(fd_, LOCK_UN); }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

std::string Done(const Response& r) {
  const std::string location = LocationOf(r);
  const std::size_t at = location.find("&done=");
  return at == std::string::npos ? "(none: " + std::to_string(r.exitStatus) + ")" : location.substr(at + 6);
}

// Both administrators have the list open; their buttons reach the program
// while another decision holds the book, both are seen waiting for it, and
// they go through one after the other.
std::vector<std::string> DecideTogether(const HeldBook& book,
                                        const std::vector<std::pair<std::string, std::string>>& presses) {
  std::vector<std::string> tokens;
  for (std::size_t i = 0; i < presses.size(); ++i) tokens.push_back(book.tokenFor("admin&queue"));
  HeldWorkingLock lock(book.box);
  EXPECT_TRUE(lock.locked());
  std::vector<Response> answers(presses.size());
  std::vector<std::thread> runs;
  for (std::size_t i = 0; i < presses.size(); ++i) {
    runs.emplace_back([&, i] {
      answers[i] = book.postSigned("admin&queue", {{presses[i].first, presses[i].second}}, tokens[i]);
    });
  }
  EXPECT_TRUE(vtest::WaitForProgramsAt(book.box, {kWorkingLock}, static_cast<int>(presses.size())))
      << "the decisions were never both seen waiting for the one in progress";
  lock.Release();
  for (std::thread& run : runs) run.join();
  std::vector<std::string> words;
  for (const Response& answer : answers) words.push_back(Done(answer));
  std::sort(words.begin(), words.end());
  return words;
}

TEST(ModerationConcurrent, TwoAdministratorsDecideOneEntry) {
  struct Case {
    std::string first;
    std::string second;
  };
  for (const Case& c : {Case{"approve", "reject"}, Case{"approve", "approve"}, Case{"block", "approve"},
                        Case{"reject", "reject"}}) {
    const std::string trace = c.first + " and " + c.second;
    HeldBook book(2, {HeldEntry("Ann", "10.0.0.7"), HeldEntry("Bob", "10.0.0.8")});
    const std::string ann = book.identities()[1];
    const std::vector<std::string> words = DecideTogether(book, {{c.first, ann}, {c.second, ann}});
    ASSERT_EQ(words.size(), 2u) << trace;
    // One of them decided; the other found the entry decided.
    EXPECT_TRUE(words[0] == "decided" || words[1] == "decided") << trace << ": " << words[0] << " " << words[1];
    EXPECT_NE(words[0], words[1]) << trace;
    const bool approved = words[0] == "approved" || words[1] == "approved";
    EXPECT_EQ(EntryNames(book.data()), approved ? "Visitor 1,Visitor 2,Ann" : "Visitor 1,Visitor 2") << trace;
    EXPECT_EQ(EntryNames(book.pending()), "Bob") << trace;
    EXPECT_FALSE(book.box.exists(kJournal)) << trace;
  }
}

// The states a killed approval of Ann can leave, in the order of its
// writes: the journal made; the entry appended to the book too; the pending
// file rewritten too. (Killed before the journal, nothing has changed.)
struct KilledState {
  const char* name;
  bool appended;
  bool pendingRewritten;
};
constexpr KilledState kKilledStates[] = {
    {"after the journal", false, false},
    {"after the append", true, false},
    {"after the pending file", true, true},
};

class ModerationKilledApproval : public ::testing::TestWithParam<KilledState> {
 protected:
  void SetUp() override {
    const vtest::StoredEntry ann = HeldEntry("Ann", "10.0.0.7", "30/05/2011");
    const vtest::StoredEntry bob = HeldEntry("Bob", "10.0.0.8");
    annRecord_ = vtest::RecordOf(ann);
    const KilledState& state = GetParam();
    // The list's token, taken while the book is still whole.
    token_ = book_.tokenFor("admin&queue");
    annId_ = book_.identities()[1];
    book_.box.writeFile(kJournal, annRecord_);
    if (state.appended) book_.box.writeFile("Family.dat", vtest::BookOf(2) + annRecord_);
    if (state.pendingRewritten) book_.box.writeFile("Family.pending", vtest::RecordOf(bob));
  }
  // Ann is in the book once, and nowhere else.
  void ExpectAnnInTheBookOnce(const std::string& trace) {
    EXPECT_EQ(book_.data(), vtest::BookOf(2) + annRecord_) << trace;
    EXPECT_EQ(EntryNames(book_.pending()), "Bob") << trace;
    EXPECT_FALSE(book_.box.exists(kJournal)) << trace;
  }

  HeldBook book_{2, {HeldEntry("Ann", "10.0.0.7", "30/05/2011"), HeldEntry("Bob", "10.0.0.8")}};
  std::string annRecord_;
  std::string annId_;
  std::string token_;
};

// The administrator, who got no answer, presses Approve again: the move is
// finished, and the entry is not approved a second time.
TEST_P(ModerationKilledApproval, ARetriedApprovalFinishesTheMove) {
  const Response retried = book_.postSigned("admin&queue", {{"approve", annId_}}, token_);
  EXPECT_EQ(Done(retried), "decided") << GetParam().name;
  ExpectAnnInTheBookOnce(GetParam().name);
}

// Whoever comes first finishes it: a rejection of the same entry finds it
// approved, and the list no longer shows it.
TEST_P(ModerationKilledApproval, AnyDecisionOrTheListFinishesItFirst) {
  const Response rejected = book_.postSigned("admin&queue", {{"reject", annId_}}, token_);
  EXPECT_EQ(Done(rejected), "decided") << GetParam().name;
  ExpectAnnInTheBookOnce(GetParam().name);
}

TEST_P(ModerationKilledApproval, TheListFinishesIt) {
  EXPECT_EQ(book_.identities().size(), 1u) << GetParam().name;
  ExpectAnnInTheBookOnce(GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Moderation, ModerationKilledApproval, ::testing::ValuesIn(kKilledStates),
                         [](const ::testing::TestParamInfo<KilledState>& info) {
                           return std::string(info.param.appended ? "Appended" : "Journal") +
                                  (info.param.pendingRewritten ? "AndPending" : "");
                         });

}  // namespace
