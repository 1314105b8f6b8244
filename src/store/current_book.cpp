/*
 * Reads and changes a book of the current format through BookLog, each public function opening the
 * log for reading or writing and returning a result whose status says how far it got. Reads walk
 * the slot index a block at a time with WalkSlots, then fetch only the live entries' frames.
 * Writes build all their frames in memory and append them in one call through Change, which keeps
 * the day's backup first. Entries are named by number and identity together, so a reference whose
 * slot holds another identity counts as gone.
 */
#include "store/current_book.h"

#include <algorithm>
#include <climits>
#include <set>

#include "platform/clock.h"
#include "store/book_backup.h"
#include "store/book_log.h"
#include "store/signers.h"

namespace vellumo {
namespace {

// Slots read at a time by a page's walk, which rarely needs more than one
// such block, and by a walk over the whole book.
constexpr std::uint64_t kPageSlotsPerRead = 64;
// VisitCurrent retakes and releases the lock around each such block, so this bounds the slots read
// per hold of the lock.
constexpr std::uint64_t kBookSlotsPerRead = 256;
// Finding a form's entry stops after this many entries in a row older than
// the form can be: approvals and imports put entries of an older time after
// newer ones, a few at a time.
constexpr int kOlderEntriesBeforeStop = 256;

using NumberedSlots = std::vector<std::pair<std::uint64_t, Slot>>;

// Callers get int numbers; a slot above INT_MAX is reported as INT_MAX rather than wrapping.
int NumberOf(std::uint64_t slot) {
  return slot > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(slot);
}

// Differs whenever the generation or the header's change count does.
std::string StateOf(const BookLog& log) {
  return GenerationText(log.generation()) + "-" + std::to_string(log.header().changes);
}

// Hands the slots from `from` on, downward (step -1) or upward (+1), to
// visit until it returns false; reads them a block at a time. False when
// the index cannot be read.
bool WalkSlots(const BookLog& log, std::uint64_t from, int step,
               const std::function<bool(std::uint64_t, const Slot&)>& visit) {
  const std::uint64_t count = log.slotCount();
  std::vector<Slot> block;
  std::uint64_t n = from;
  while (n >= 1 && n <= count) {
    // Downward, the block ends at n and starts up to 63 slots below it: from 100 it reads
    // 37...100, visits 100 down to 37, then goes on from 36. Upward it reads n...n+63, capped at
    // count.
    const std::uint64_t first = step < 0 ? (n > kPageSlotsPerRead ? n - kPageSlotsPerRead + 1 : 1) : n;
    const std::uint64_t last = step < 0 ? n : std::min(count, n + kPageSlotsPerRead - 1);
    if (!log.GetSlots(first, last, block)) return false;
    for (std::size_t i = 0; i < block.size(); ++i) {
      const std::uint64_t number = step < 0 ? last - i : first + i;
      // A visitor stopping early is not a failure: the walk still returns true.
      if (!visit(number, block[step < 0 ? block.size() - 1 - i : i])) return true;
    }
    // Downward, a block starting at 1 makes n 0 and ends the loop; upward, last equal to count
    // ends it.
    n = step < 0 ? first - 1 : last + 1;
  }
  return true;
}

// The live slots from `from` downward (or upward), at most howMany; next
// gets the number of the live slot after them, 0 when there is none.
bool CollectLive(const BookLog& log, std::uint64_t from, int step, int howMany,
                 NumberedSlots& found, std::uint64_t& next) {
  next = 0;
  return WalkSlots(log, from, step, [&](std::uint64_t number, const Slot& slot) {
    if (!slot.live()) return true;
    // The first live slot beyond the limit is kept as next instead of being collected, so howMany
    // 0 only finds next.
    if (static_cast<int>(found.size()) >= howMany) {
      next = number;
      return false;
    }
    found.emplace_back(number, slot);
    return true;
  });
}

// The slot of the entry the reference names, when it is live and has the
// identity; 0 otherwise.
std::uint64_t SlotNamed(const BookLog& log, const EntryRef& entry, Slot& slot) {
  // Out-of-range numbers, dead slots and an empty or differing identity all yield 0, which callers
  // treat as gone.
  if (entry.number < 1 || static_cast<std::uint64_t>(entry.number) > log.slotCount()) return 0;
  const std::uint64_t number = static_cast<std::uint64_t>(entry.number);
  std::vector<Slot> one;
  if (!log.GetSlots(number, number, one) || !one.front().live()) return 0;
  slot = one.front();
  const std::string identity = log.IdentityOf(number, slot);
  return !identity.empty() && identity == entry.identity ? number : 0;
}

// The day's backup before the change, then the change.
StoreStatus Change(BookLog& writer, const BookOptions& options, std::string_view frames,
                   ChangeNotes& notes) {
  // The backup is kept even when the append then fails; the append's offset is not needed here.
  notes.backup = KeepTodaysBackup(writer, options);
  long long at = 0;
  return writer.AppendFrames(frames, at);
}

}  // namespace

Moment Now() {
  Moment now;
  now.time = CurrentEpochSeconds();
  now.utcOffset = static_cast<int>(LocalOffsetAt(ReadLocalClock()));
  return now;
}

BookCounted CountCurrent(const BookPaths& paths, const BookOptions& options) {
  BookCounted counted;
  BookLog log;
  counted.status = log.OpenForReading(paths, options.lockWaitMilliseconds);
  if (counted.status != StoreStatus::kDone) return counted;
  // Missing only when there are no entries and the log file does not exist, not when it exists but
  // is empty.
  counted.missing = log.empty() && log.logFile().state() == BookFile::State::kMissing;
  if (log.empty()) return counted;
  counted.count = NumberOf(log.header().live);
  counted.newest = NumberOf(log.slotCount());
  counted.state = StateOf(log);
  return counted;
}

EntryPage ReadCurrentPage(const BookPaths& paths, const BookOptions& options, int anchor,
                          int howMany) {
  EntryPage page;
  BookLog log;
  page.status = log.OpenForReading(paths, options.lockWaitMilliseconds);
  if (page.status != StoreStatus::kDone || log.empty()) return page;
  page.count = NumberOf(log.header().live);
  page.newest = NumberOf(log.slotCount());
  page.state = StateOf(log);
  const std::uint64_t count = log.slotCount();
  // An anchor outside 1...count starts the page at the newest slot.
  const std::uint64_t from =
      anchor >= 1 && static_cast<std::uint64_t>(anchor) <= count ? static_cast<std::uint64_t>(anchor)
                                                                 : count;
  NumberedSlots shown;
  NumberedSlots above;
  std::uint64_t older = 0;
  std::uint64_t beyond = 0;
  // With howMany 10, slots 1...50 all live and anchor 30: shown gets 30 down to 21, older is 20,
  // above gets 31 to 40, so newer is 40 and the page anchored there ends at 31. A negative howMany
  // counts as 0.
  if (!CollectLive(log, from, -1, std::max(howMany, 0), shown, older) ||
      !CollectLive(log, from + 1, +1, std::max(howMany, 0), above, beyond) ||
      !log.ReadEntries(shown, page.entries)) {
    page.status = StoreStatus::kUnreadable;
    return page;
  }
  page.older = NumberOf(older);
  page.newer = above.empty() ? 0 : NumberOf(above.back().first);
  return page;
}

StoreStatus VisitCurrent(const BookPaths& paths, const BookOptions& options,
                         const EntryVisit& visit) {
  BookLog log;
  const StoreStatus opened = log.OpenForReading(paths, options.lockWaitMilliseconds);
  if (opened != StoreStatus::kDone || log.empty()) return opened;
  const std::uint64_t count = log.slotCount();
  std::vector<Slot> block;
  std::vector<Entry> entries;
  for (std::uint64_t first = 1; first <= count; first += kBookSlotsPerRead) {
    // The slot count is fixed at opening, so entries appended during the walk are not visited.
    // From the second block on the lock is taken again, and it is released before visit runs, so
    // it is never held while visit works.
    if (first > 1 && !log.RetakeLock(options.lockWaitMilliseconds)) return StoreStatus::kBusy;
    const std::uint64_t last = std::min(count, first + kBookSlotsPerRead - 1);
    NumberedSlots live;
    if (!log.GetSlots(first, last, block)) return StoreStatus::kUnreadable;
    for (std::size_t i = 0; i < block.size(); ++i) {
      if (block[i].live()) live.emplace_back(first + i, block[i]);
    }
    const bool read = log.ReadEntries(live, entries);
    log.ReleaseLock();
    if (!read) return StoreStatus::kUnreadable;
    for (const Entry& entry : entries) {
      if (!visit(entry)) return StoreStatus::kDone;
    }
  }
  return StoreStatus::kDone;
}

EntriesAdded AppendCurrent(const BookPaths& paths, const BookOptions& options,
                           std::vector<Entry> entries) {
  EntriesAdded added;
  // Identities and the UTF-8 check come before the log is opened for writing, so a bad entry
  // refuses the batch without taking the lock.
  for (Entry& entry : entries) {
    if (entry.identity.empty()) entry.identity = NewIdentity();
    if (entry.identity.empty() || !EntryTextsAreUtf8(entry)) {
      added.status = StoreStatus::kFailed;
      return added;
    }
  }
  BookLog writer;
  added.status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
  added.notes.setAsideBytes = writer.setAsideBytes();
  if (added.status != StoreStatus::kDone) return added;
  std::string frames;
  std::uint64_t next = writer.slotCount() + 1;
  for (const Entry& entry : entries) {
    const std::string frame = EntryFrame(entry, next);
    // One frame that cannot be built, or a number past kMaxSlot, refuses the whole batch before
    // anything is written.
    if (frame.empty() || next > kMaxSlot) {
      added.status = StoreStatus::kFailed;
      return added;
    }
    frames += frame;
    added.numbers.push_back(NumberOf(next++));
    added.identities.push_back(entry.identity);
  }
  added.status = Change(writer, options, frames, added.notes);
  // After a failed append callers get no numbers or identities for entries the append did not
  // confirm.
  if (added.status != StoreStatus::kDone) {
    added.numbers.clear();
    added.identities.clear();
    return added;
  }
  KeepSignersUp(writer);
  return added;
}

EntriesDeleted DeleteCurrent(const BookPaths& paths, const BookOptions& options,
                             const std::vector<EntryRef>& entries) {
  EntriesDeleted deletion;
  BookLog writer;
  deletion.status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
  deletion.notes.setAsideBytes = writer.setAsideBytes();
  if (deletion.status != StoreStatus::kDone) return deletion;
  const Moment now = Now();
  std::string frames;
  std::set<std::uint64_t> marked;
  for (const EntryRef& entry : entries) {
    Slot slot;
    const std::uint64_t number = SlotNamed(writer, entry, slot);
    // A reference that is not live with that identity, or a second reference to a number already
    // marked, goes to gone: references to 5, 5 and 9 delete 5 and 9 and report the second 5.
    if (number == 0 || !marked.insert(number).second) {
      deletion.gone.push_back(entry);
      continue;
    }
    frames += DeletionFrame(number, entry.identity, now.time, now.utcOffset);
    deletion.deleted.push_back(NumberOf(number));
  }
  // All deletions go in one append; with none, nothing is written and the status stays kDone.
  if (!frames.empty()) deletion.status = Change(writer, options, frames, deletion.notes);
  if (deletion.status != StoreStatus::kDone) deletion.deleted.clear();
  std::sort(deletion.deleted.begin(), deletion.deleted.end());
  // The live count is read from the writer's header after the append.
  deletion.count = NumberOf(writer.header().live);
  return deletion;
}

EntriesDeleted DeleteCurrentWhere(const BookPaths& paths, const BookOptions& options,
                                  const EntryTest& test) {
  std::vector<EntryRef> picked;
  // Picking and deleting are separate opens; an entry whose slot no longer holds that identity by
  // the time of the deletion is reported as gone.
  const StoreStatus walked = VisitCurrent(paths, options, [&](const Entry& entry) {
    if (test(entry)) picked.push_back(EntryRef{entry.number, entry.identity});
    return true;
  });
  if (walked != StoreStatus::kDone) {
    EntriesDeleted failed;
    failed.status = walked;
    return failed;
  }
  if (picked.empty()) {
    EntriesDeleted none;
    // With nothing picked no write is made; only the live count is read.
    const BookCounted counted = CountCurrent(paths, options);
    none.status = counted.status;
    none.count = counted.count;
    return none;
  }
  return DeleteCurrent(paths, options, picked);
}

ReplySet SetCurrentReply(const BookPaths& paths, const BookOptions& options, const EntryRef& entry,
                         const std::optional<Reply>& reply) {
  ReplySet result;
  BookLog writer;
  result.status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
  result.notes.setAsideBytes = writer.setAsideBytes();
  if (result.status != StoreStatus::kDone) return result;
  Slot slot;
  const std::uint64_t number = SlotNamed(writer, entry, slot);
  if (number == 0) {
    result.gone = true;
    return result;
  }
  const Moment now = Now();
  // No reply given means an empty text at the current moment, the frame that removes a reply.
  const Reply given = reply ? *reply : Reply{now.time, now.utcOffset, std::string()};
  // Removing a reply that is not there changes nothing.
  if (given.text.empty() && !slot.replied()) return result;
  const std::string frame = ReplyFrame(number, entry.identity, given);
  if (frame.empty()) {
    result.status = StoreStatus::kFailed;
    return result;
  }
  result.status = Change(writer, options, frame, result.notes);
  return result;
}

NonceFound FindCurrentByNonce(const BookPaths& paths, const BookOptions& options,
                              std::string_view nonce, std::int64_t notBefore) {
  NonceFound found;
  BookLog reader;
  found.status = reader.OpenForReading(paths, options.lockWaitMilliseconds);
  if (found.status != StoreStatus::kDone || reader.empty() || nonce.empty()) return found;
  NumberedSlots match;
  std::string bytes;
  int older = 0;
  // Walks from the newest slot down and stops at the first match, so the newest entry with the
  // nonce wins.
  const bool walked = WalkSlots(reader, reader.slotCount(), -1, [&](std::uint64_t n, const Slot& slot) {
    if (!slot.live()) return true;
    // One entry not older than notBefore resets the run, so only 256 older live entries in a row
    // stop the walk.
    if (static_cast<std::int64_t>(slot.time) < notBefore) return ++older < kOlderEntriesBeforeStop;
    older = 0;
    FrameFacts facts;
    if (reader.ReadEntryFacts(n, slot, bytes, facts) && facts.nonce == nonce) {
      match.emplace_back(n, slot);
      return false;
    }
    return true;
  });
  std::vector<Entry> entries;
  if (!walked || !reader.ReadEntries(match, entries)) {
    found.status = StoreStatus::kUnreadable;
    return found;
  }
  // No match leaves entry unset with status kDone; an empty nonce returns before any walk.
  if (!entries.empty()) found.entry = entries.front();
  return found;
}

}  // namespace vellumo
