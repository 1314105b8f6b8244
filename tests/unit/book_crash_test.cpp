// Changes of a book of the current format killed at moments spread over
// their run: an append, a bulk deletion, a compaction, a conversion, an
// approval of held entries and the day's backup. After each kill, every
// entry whose change was accepted (kDone before the kill) is there exactly
// once, the change under way happened whole or not at all, nothing is cut,
// and the next writer leaves no temporary file behind. Each sweep must see
// both outcomes of the change under way.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "book_fixture.h"
#include "child_process.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "store/book.h"
#include "store/book_index.h"

namespace vellumo {
namespace {

using std::string;
using Clock = std::chrono::steady_clock;
using Prepare = std::function<void(const ScratchDir&)>;
using Operation = std::function<bool(const ScratchDir&)>;
// Judges the files after a kill: 1 when the change under way happened, 0
// when it did not; fails the test when neither is what it finds.
using Check = std::function<int(const ScratchDir&)>;

// Each sweep runs this many rounds; rounds 0 to 28 are killed at delays from 0 up to whole * 3 *
// 28 / 30, and round 29 is given an hour, so it finishes.
constexpr int kRounds = 30;
// The files a book may have once its next writer has run.
const std::set<string> kBookFiles = {
    "family.dat",    "family.idx",     "family.torn",         "family.lock",
    "family.pending", "family.base.bak", "family.next-base.bak", "acks",
    "family.2026-12-01.bak", "family.2026-12-02.bak", "family.2026-12-03.bak"};

// Polls every 100 microseconds with WNOHANG, so a child that ends before the deadline is reaped
// and never killed. Otherwise SIGKILL is sent and the blocking waitpid reaps the child, so the
// check only reads files once the child has stopped.
void KillAt(pid_t child, Clock::time_point deadline) {
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, &status, 0);
}

// The default of day 3 (noon, 3 December 2026) matches the day-file names allowed in kBookFiles.
BookOptions Options(int day = 3) {
  BookOptions options;
  options.today = MakeTimeValue(2026, 12, day, 12, 0, 0);
  return options;
}

// Each call opens a new Book on family.dat, so the child and the parent's checks share nothing but
// the files on disk.
Book BookIn(const ScratchDir& box, BookOptions options = Options()) {
  return Book(box.path("family.dat"), options);
}

// ReadAll goes on while the callback returns true. A status other than kDone fails the test, but
// the entries already gathered are still returned.
std::vector<Entry> AllOf(const Book& book) {
  std::vector<Entry> entries;
  EXPECT_EQ(book.ReadAll([&](const Entry& entry) {
    entries.push_back(entry);
    return true;
  }), StoreStatus::kDone);
  return entries;
}

// What an entry is, for comparing books before and after.
string Described(const Entry& entry) {
  // Number, identity and reply text go in, so a renumbered entry, a new identity or a changed or
  // lost reply all show up as a difference; "-" marks no reply.
  return std::to_string(entry.number) + " " + entry.identity + " " + entry.name + " " +
         entry.message + " " + (entry.reply ? entry.reply->text : "-");
}

std::vector<string> Described(const std::vector<Entry>& entries) {
  std::vector<string> described;
  for (const Entry& entry : entries) described.push_back(Described(entry));
  return described;
}

// The next writer runs, then only the book's own files are left.
void ExpectOnlyBookFiles(const ScratchDir& box) {
  // The probe append is the next writer, which clears what a kill left behind; only after it must
  // every name be a book file or a family.old-format- copy.
  EXPECT_EQ(BookIn(box).Append(SampleEntry("probe")).status, StoreStatus::kDone);
  for (const string& name : box.names()) {
    EXPECT_TRUE(kBookFiles.count(name) > 0 || name.rfind("family.old-format-", 0) == 0) << name;
  }
}

// One line per acknowledged step, in the order the child wrote them.
std::vector<string> Acks(const ScratchDir& box) {
  std::vector<string> acks;
  const string text = box.read("acks");
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    acks.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return acks;
}

// Called only after the step returned kDone, so every line names a change the book had accepted
// before any kill.
void Ack(const ScratchDir& box, const string& what) { AppendToFile(box.path("acks"), what + "\n"); }

// Kills the operation after delays spread from nothing to three times the
// time it takes when left alone; the last round lets it finish.
void SweepKills(const Prepare& setup, const Operation& operation, const Check& check) {
  // A first run without a kill gives the time the operation takes alone, and it must judge as 1.
  Clock::duration whole;
  {
    ScratchDir box;
    setup(box);
    const Clock::time_point started = Clock::now();
    ASSERT_TRUE(operation(box));
    whole = Clock::now() - started;
    ASSERT_EQ(check(box), 1);
  }
  int seen[2] = {0, 0};
  for (int round = 0; round < kRounds; ++round) {
    ScratchDir box;
    setup(box);
    // The operation runs in a child process; its success becomes exit code 0, its failure 1.
    const pid_t child = StartChild([&] { return operation(box) ? 0 : 1; });
    const bool last = round + 1 == kRounds;
    KillAt(child, Clock::now() + (last ? std::chrono::hours(1) : whole * 3 * round / kRounds));
    const int outcome = check(box);
    // A fatal failure in a check ends the sweep at once rather than running further rounds.
    if (testing::Test::HasFatalFailure()) return;
    // Any outcome other than 1 is counted as the change not having happened.
    ++seen[outcome == 1 ? 1 : 0];
  }
  EXPECT_GT(seen[0], 0) << "no kill came before the change";
  EXPECT_GT(seen[1], 0) << "no kill came after the change";
}

// For example, ("old", 3) gives old0, old1, old2.
std::vector<string> Numbered(const string& prefix, int count) {
  std::vector<string> names;
  for (int n = 0; n < count; ++n) names.push_back(prefix + std::to_string(n));
  return names;
}

TEST(BookCrash, AKilledAppendLosesNoAcceptedEntry) {
  static constexpr int kPosts = 20;
  const Prepare setup = [](const ScratchDir& box) {
    BookIn(box).AppendAll(SampleEntries(Numbered("old", 50)));
  };
  const Operation post = [](const ScratchDir& box) {
    for (const string& name : Numbered("new", kPosts)) {
      if (BookIn(box).Append(SampleEntry(name)).status != StoreStatus::kDone) return false;
      Ack(box, name);
    }
    return true;
  };
  const Check check = [](const ScratchDir& box) {
    const std::vector<string> acks = Acks(box);
    ExpectOnlyBookFiles(box);
    std::map<string, int> present;
    for (const Entry& entry : AllOf(BookIn(box))) {
      ++present[entry.name];
      EXPECT_EQ(entry.message, "Message of " + entry.name) << "cut";
    }
    for (const string& name : Numbered("old", 50)) EXPECT_EQ(present[name], 1) << name;
    for (const string& name : acks) EXPECT_EQ(present[name], 1) << name;
    const std::vector<string> posts = Numbered("new", kPosts);
    // Starts one past the post in flight, which is posts[acks.size()]: that one may be either
    // present or absent, but every later one must be absent.
    for (std::size_t n = acks.size() + 1; n < posts.size(); ++n) {
      EXPECT_EQ(present[posts[n]], 0) << posts[n] << " was never begun";
    }
    if (acks.size() == posts.size()) return 1;
    // The count of the post in flight is the outcome: 1 if its append landed, 0 if not.
    return present[posts[acks.size()]];
  };
  SweepKills(setup, post, check);
}

TEST(BookCrash, AKilledBulkDeletionIsWholeOrNone) {
  static constexpr int kBatches = 4;
  static constexpr int kPerBatch = 50;
  const Prepare setup = [](const ScratchDir& box) {
    BookIn(box).AppendAll(SampleEntries(Numbered("e", kBatches * kPerBatch)));
  };
  const Operation deleteAll = [](const ScratchDir& box) {
    const std::vector<Entry> all = AllOf(BookIn(box));
    for (int batch = 0; batch < kBatches; ++batch) {
      std::vector<EntryRef> refs;
      for (int n = 0; n < kPerBatch; ++n) {
        const Entry& entry = all[static_cast<std::size_t>(n * kBatches + batch)];
        refs.push_back(EntryRef{entry.number, entry.identity});
      }
      if (BookIn(box).Delete(refs).status != StoreStatus::kDone) return false;
      Ack(box, std::to_string(batch));
    }
    return true;
  };
  const Check check = [](const ScratchDir& box) {
    const std::size_t acked = Acks(box).size();
    ExpectOnlyBookFiles(box);
    std::map<int, int> leftInBatch;
    for (const Entry& entry : AllOf(BookIn(box))) {
      // The probe that ExpectOnlyBookFiles appended is left out, since its number would otherwise
      // count toward a batch.
      if (entry.name != "probe") ++leftInBatch[(entry.number - 1) % kBatches];
    }
    for (int batch = 0; batch < kBatches; ++batch) {
      const int left = leftInBatch[batch];
      // Batches before the acked count must be empty, and batches after the one in flight must be
      // whole. The batch at index acked may be either, but never in part.
      if (static_cast<std::size_t>(batch) < acked) {
        EXPECT_EQ(left, 0) << batch;
      } else if (static_cast<std::size_t>(batch) > acked) {
        EXPECT_EQ(left, kPerBatch) << batch;
      }
      EXPECT_TRUE(left == 0 || left == kPerBatch) << "batch " << batch << " in part";
    }
    if (acked == kBatches) return 1;
    return leftInBatch[static_cast<int>(acked)] == 0 ? 1 : 0;
  };
  SweepKills(setup, deleteAll, check);
}

// A book with deleted entries, replies and replaced replies to compact.
void FillForCompaction(const ScratchDir& box) {
  // 2000 entries; numbers divisible by 3 are deleted, leaving 1334. Entries 1, 401, 801, 1201 and
  // 1601 each get a reply and then a second one, so compaction meets deleted, replied and replaced
  // records.
  const Book book = BookIn(box);
  book.AppendAll(SampleEntries(Numbered("e", 2000)));
  std::vector<EntryRef> refs;
  for (const Entry& entry : AllOf(book)) {
    if (entry.number % 3 == 0) refs.push_back(EntryRef{entry.number, entry.identity});
    if (entry.number % 400 == 1) {
      book.SetReply(EntryRef{entry.number, entry.identity}, Reply{kSampleTime, 0, "first"});
      book.SetReply(EntryRef{entry.number, entry.identity}, Reply{kSampleTime, 0, "second"});
    }
  }
  book.Delete(refs);
}

// A fixed slice of the data file's opening bytes; the check treats any change in it as the
// compaction having happened.
std::string GenerationOf(const ScratchDir& box) { return box.read("family.dat").substr(15, 32); }

TEST(BookCrash, AKilledCompactionLeavesTheBookAsItWas) {
  string before;
  std::vector<string> entries;
  // The lambda captures by reference, so each round's setup records its own book's generation and
  // entries before the child runs.
  const Prepare setup = [&](const ScratchDir& box) {
    FillForCompaction(box);
    before = GenerationOf(box);
    entries = Described(AllOf(BookIn(box)));
  };
  const Operation compact = [](const ScratchDir& box) {
    return BookIn(box).Compact().status == StoreStatus::kDone;
  };
  const Check check = [&](const ScratchDir& box) {
    const string generation = GenerationOf(box);
    EXPECT_EQ(Described(AllOf(BookIn(box))), entries);
    ExpectOnlyBookFiles(box);
    // Deletion and compaction do not free numbers: 2000 entries were appended, the probe took
    // 2001, so the next append must get 2002.
    EXPECT_EQ(BookIn(box).Append(SampleEntry("next")).numbers, std::vector<int>{2002});
    return generation != before ? 1 : 0;
  };
  SweepKills(setup, compact, check);
}

TEST(BookCrash, AKilledConversionLeavesTheOldFileOrTheNewLog) {
  std::vector<string> names = Numbered("r", 2000);
  // Indices 0, 7, 14 and so on are blanked, so the old file holds blank records that the
  // conversion must carry over as the direct read does.
  for (std::size_t n = 0; n < names.size(); n += 7) names[n] = "";  // blank records
  const string old = DataFileOf(names);
  std::vector<string> entries;
  {
    ScratchDir box;
    box.write("family.dat", old);
    entries = Described(AllOf(BookIn(box)));
  }
  const Prepare setup = [&](const ScratchDir& box) { box.write("family.dat", old); };
  const Operation convert = [](const ScratchDir& box) {
    return BookIn(box).ConvertToCurrent().status == StoreStatus::kDone;
  };
  const Check check = [&](const ScratchDir& box) {
    // When the format is still old, the data file must be byte-for-byte the old file; any
    // family.old-format- copy must equal it too.
    const bool converted = BookIn(box).format() == BookFormat::kCurrent;
    if (!converted) {
      EXPECT_EQ(box.read("family.dat"), old);
    }
    EXPECT_EQ(Described(AllOf(BookIn(box))), entries);
    for (const string& name : box.names()) {
      if (name.rfind("family.old-format-", 0) == 0) {
        EXPECT_TRUE(box.read(name) == old) << name;
      }
    }
    ExpectOnlyBookFiles(box);
    return converted ? 1 : 0;
  };
  SweepKills(setup, convert, check);
}

TEST(BookCrash, AKilledApprovalPutsEveryEntryInOnePlace) {
  static constexpr int kHeld = 300;
  const Prepare setup = [](const ScratchDir& box) {
    BookIn(box).Append(SampleEntry("a"));
    std::vector<Entry> held = SampleEntries(Numbered("h", kHeld));
    // Fresh identities make each held entry distinct, since Approve selects by identity.
    for (Entry& entry : held) entry.identity = NewIdentity();
    WriteHeldFile(box.path("family.pending"), held);
  };
  const Operation approve = [](const ScratchDir& box) {
    const Book book = BookIn(box);
    std::vector<string> half;
    for (const Entry& entry : book.ReadHeld().entries) {
      // The odd-numbered held entries, 150 of the 300, are approved.
      if (entry.number % 2 == 1) half.push_back(entry.identity);
    }
    return book.Approve(half).status == StoreStatus::kDone;
  };
  const Check check = [](const ScratchDir& box) {
    const Book book = BookIn(box);
    // Recovery runs before counting, so the count shows the state after an approval cut short.
    // Each held name must then be in exactly one place, and the book holds 0 or 150 of them.
    EXPECT_EQ(book.FinishInterruptedApproval(), StoreStatus::kDone);
    std::map<string, int> places;
    for (const Entry& entry : AllOf(book)) ++places[entry.name];
    for (const Entry& entry : book.ReadHeld().entries) ++places[entry.name];
    const std::vector<string> held = Numbered("h", kHeld);
    int inBook = 0;
    for (std::size_t n = 0; n < held.size(); ++n) EXPECT_EQ(places[held[n]], 1) << held[n];
    for (const Entry& entry : AllOf(book)) inBook += entry.name[0] == 'h' ? 1 : 0;
    EXPECT_TRUE(inBook == 0 || inBook == kHeld / 2) << inBook << " approved";
    EXPECT_EQ(book.Reject({}).status, StoreStatus::kDone);  // the held entries' next writer
    ExpectOnlyBookFiles(box);
    return inBook > 0 ? 1 : 0;
  };
  SweepKills(setup, approve, check);
}

// The first change of day 3 makes the day's backup of what day 2 appended.
TEST(BookCrash, AKilledBackupLeavesAWholeChain) {
  // Two day backups are kept, so day files for days 1 to 3 and the base may exist.
  const auto options = [](int day) {
    BookOptions with = Options(day);
    with.dailyBackups = 2;
    return with;
  };
  string beforeDay2;
  string beforeDay3;
  // Day 1 appends 100 entries, and beforeDay2 is the book before day 2's first change; day 2
  // appends 3000, and beforeDay3 is the book before day 3's first change.
  const Prepare setup = [&](const ScratchDir& box) {
    BookIn(box, options(1)).AppendAll(SampleEntries(Numbered("d1-", 100)));
    beforeDay2 = box.read("family.dat");
    BookIn(box, options(2)).AppendAll(SampleEntries(Numbered("d2-", 3000)));
    beforeDay3 = box.read("family.dat");
  };
  const Operation post = [&](const ScratchDir& box) {
    return BookIn(box, options(3)).Append(SampleEntry("d3")).status == StoreStatus::kDone;
  };
  const Check check = [&](const ScratchDir& box) {
    // The day-3 file decides the outcome: with it, the chain must be the book before day 3;
    // without it, the book before day 2.
    const bool made = box.names().count("family.2026-12-03.bak") > 0;
    string chain = box.read("family.base.bak");
    for (const string& name : box.names()) {
      if (name.rfind("family.2026-12-", 0) == 0) chain += box.read(name);
    }
    EXPECT_TRUE(chain == (made ? beforeDay3 : beforeDay2)) << "the chain is not a whole book";
    EXPECT_EQ(BookIn(box, options(3)).Append(SampleEntry("probe")).status, StoreStatus::kDone);
    // After the probe, the backup's temporary file must be gone.
    EXPECT_FALSE(box.names().count("family.backup.new"));
    return made ? 1 : 0;
  };
  SweepKills(setup, post, check);
}

}  // namespace
}  // namespace vellumo
