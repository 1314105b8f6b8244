/*
 * Keeps the book's index: a fixed header of counters followed by one fixed-size slot per entry
 * number, slot 1 right after the header. SlotTable reads slots from the index file and overlays
 * changes held in memory, which WriteChanges writes back in runs of neighbouring slots. ApplyFrame
 * folds one log frame at a time into the slots and the header's counters (live entries, dead
 * bytes, changes, how far the log is covered), so frames must be applied in log order for the
 * counts to hold.
 */
#include "store/book_index.h"

#include <algorithm>
#include <climits>

#include "store/entry.h"

namespace vellumo {
namespace {

constexpr std::size_t kBootSize = 16;
// Decoding reads the generation here while encoding appends it right after the magic, so the two
// agree only while kIndexMagic is exactly 16 bytes long.
constexpr std::size_t kGenerationAt = 16;
constexpr std::size_t kCoveredAt = 32;
constexpr std::size_t kLiveAt = 40;
constexpr std::size_t kChangesAt = 48;
constexpr std::size_t kDeadAt = 56;
constexpr std::size_t kBootAt = 64;
constexpr std::size_t kFlushedAt = 80;

std::uint32_t SlotTime(std::int64_t time) {
  // Slot times are 32-bit: a negative time is stored as 0 and one beyond the range as UINT32_MAX.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(time, 0, UINT32_MAX));
}

void ApplyEntry(const FrameFacts& facts, const Frame& frame, long long at, SlotTable& slots,
                IndexHeader& header) {
  Slot slot;
  // The count test comes first so no number past the table is read; a slot with offset 0 holds no
  // entry and is simply filled.
  if (facts.slot <= slots.count() && slots.Get(facts.slot, slot) && slot.offset != 0) {
    // The slot has an entry already: this frame stands in for it (a book
    // put together by hand from overlapping copies), and the older bytes
    // are dead.
    if (slot.offset == static_cast<std::uint64_t>(at)) return;
    // Only a live slot's bytes move to dead here; a deleted one's were counted when its deletion
    // was applied.
    if (slot.live()) {
      --header.live;
      header.dead += slot.liveBytes();
    }
  }
  // A fresh slot: the flags and any reply of the replaced entry are dropped, and the length is the
  // whole frame's.
  slot = Slot();
  slot.offset = static_cast<std::uint64_t>(at);
  slot.length = static_cast<std::uint32_t>(frame.size);
  slot.time = SlotTime(facts.time);
  slots.Set(facts.slot, slot);
  ++header.live;
}

// Extends the table to the slot without an entry: the deletion mark that a
// compaction keeps for the highest number, so that numbers are never given
// twice even when the index is made again from the log.
void ReachSlot(std::uint64_t number, SlotTable& slots) {
  // Only ever extends: an empty slot at the number raises count() to it, and a number within the
  // table is left alone.
  if (number > slots.count()) slots.Set(number, Slot());
}

void ApplyDeletion(const FrameFacts& facts, const Frame& frame, SlotTable& slots,
                   IndexHeader& header) {
  Slot slot;
  // The mark's own bytes are dead in every case.
  header.dead += frame.size;
  // A deletion for an unknown or already deleted slot changes nothing else, but still extends the
  // table to its number.
  if (facts.slot > slots.count() || !slots.Get(facts.slot, slot) || !slot.live()) {
    ReachSlot(facts.slot, slots);
    return;
  }
  slot.flags |= kSlotDeleted;
  slots.Set(facts.slot, slot);
  --header.live;
  // The entry's live bytes become dead; the slot keeps its offset, so the number stays taken.
  header.dead += slot.liveBytes();
}

void ApplyReply(const FrameFacts& facts, const Frame& frame, long long at, SlotTable& slots,
                IndexHeader& header) {
  Slot slot;
  // A reply to an entry that is not live is dead bytes at once.
  if (facts.slot > slots.count() || !slots.Get(facts.slot, slot) || !slot.live()) {
    header.dead += frame.size;
    return;
  }
  if (slot.replyOffset == static_cast<std::uint64_t>(at)) return;
  // A reply that replaces an earlier one makes the earlier frame's bytes dead.
  if (slot.replied()) header.dead += slot.replyLength;
  // An empty reply text removes the reply: this frame's bytes are dead too, and the slot keeps no
  // reply position.
  if (facts.replyText.empty()) {
    header.dead += frame.size;
    slot.flags &= ~kSlotReplied;
    slot.replyOffset = 0;
    slot.replyLength = 0;
  } else {
    slot.flags |= kSlotReplied;
    slot.replyOffset = static_cast<std::uint64_t>(at);
    slot.replyLength = static_cast<std::uint32_t>(frame.size);
  }
  slots.Set(facts.slot, slot);
}

}  // namespace

std::string EncodeIndexHeader(const IndexHeader& header) {
  // The four counters land at 32, 40, 48 and 56 as PutUint64 appends them after the padding to 32;
  // the boot text follows at 64, is padded to 80 for flushed, and zeros fill up to
  // kIndexHeaderSize.
  std::string bytes(kIndexMagic);
  bytes.append(header.generation.substr(0, kGenerationSize));
  bytes.resize(kCoveredAt, '\0');
  PutUint64(bytes, header.covered);
  PutUint64(bytes, header.live);
  PutUint64(bytes, header.changes);
  PutUint64(bytes, header.dead);
  bytes.append(header.boot.substr(0, kBootSize));
  bytes.resize(kFlushedAt, '\0');
  PutUint64(bytes, header.flushed);
  bytes.resize(kIndexHeaderSize, '\0');
  return bytes;
}

bool DecodeIndexHeader(std::string_view bytes, IndexHeader& header) {
  // A buffer shorter than the header or without the magic is refused, and header is left
  // untouched.
  if (bytes.size() < kIndexHeaderSize || bytes.substr(0, kIndexMagic.size()) != kIndexMagic) {
    return false;
  }
  header.generation = std::string(bytes.substr(kGenerationAt, kGenerationSize));
  header.covered = GetUint64(bytes.substr(kCoveredAt));
  header.live = GetUint64(bytes.substr(kLiveAt));
  header.changes = GetUint64(bytes.substr(kChangesAt));
  header.dead = GetUint64(bytes.substr(kDeadAt));
  header.boot = std::string(bytes.substr(kBootAt, kBootSize));
  header.flushed = GetUint64(bytes.substr(kFlushedAt));
  return true;
}

std::string EncodeSlot(const Slot& slot) {
  std::string bytes;
  bytes.reserve(kSlotSize);
  // 8 + 4 + 4 + 8 + 4 + 4 = 32 bytes in this order; DecodeSlot reads the same offsets, and both
  // must agree with kSlotSize.
  PutUint64(bytes, slot.offset);
  PutUint32(bytes, slot.length);
  PutUint32(bytes, slot.flags);
  PutUint64(bytes, slot.replyOffset);
  PutUint32(bytes, slot.replyLength);
  PutUint32(bytes, slot.time);
  return bytes;
}

Slot DecodeSlot(std::string_view bytes) {
  Slot slot;
  slot.offset = GetUint64(bytes);
  slot.length = GetUint32(bytes.substr(8));
  slot.flags = GetUint32(bytes.substr(12));
  slot.replyOffset = GetUint64(bytes.substr(16));
  slot.replyLength = GetUint32(bytes.substr(24));
  slot.time = GetUint32(bytes.substr(28));
  return slot;
}

long long SlotPosition(std::uint64_t number) {
  // Numbers start at 1: slot 1 sits right after the header, slot 3 at kIndexHeaderSize + 2 *
  // kSlotSize.
  return static_cast<long long>(kIndexHeaderSize + (number - 1) * kSlotSize);
}

std::uint64_t SlotsInIndexOfSize(long long size) {
  if (size <= static_cast<long long>(kIndexHeaderSize)) return 0;
  // A trailing partial slot is not counted.
  return static_cast<std::uint64_t>(size - static_cast<long long>(kIndexHeaderSize)) / kSlotSize;
}

std::uint64_t SlotTable::count() const {
  // Changes are keyed by number in order, so the last key is the highest changed slot.
  const std::uint64_t changedMost = changes_.empty() ? 0 : changes_.rbegin()->first;
  return std::max(fileSlots_, changedMost);
}

bool SlotTable::Get(std::uint64_t number, Slot& slot) const {
  std::vector<Slot> one;
  if (!GetRange(number, number, one)) return false;
  slot = one.front();
  return true;
}

bool SlotTable::GetRange(std::uint64_t first, std::uint64_t last, std::vector<Slot>& slots) const {
  // Every position starts as an empty slot, so numbers past the file that were never changed read
  // as holes.
  slots.assign(last >= first ? last - first + 1 : 0, Slot());
  if (first == 0 || last < first) return false;
  const std::uint64_t lastInFile = std::min(last, fileSlots_);
  if (file_ != nullptr && first <= lastInFile) {
    std::string bytes;
    const std::size_t size = (lastInFile - first + 1) * kSlotSize;
    // The file part is read in one go; a short read fails the whole range.
    if (!file_->ReadInto(SlotPosition(first), size, bytes) || bytes.size() != size) return false;
    for (std::uint64_t n = first; n <= lastInFile; ++n) {
      slots[n - first] = DecodeSlot(std::string_view(bytes).substr((n - first) * kSlotSize));
    }
  }
  // Changes overlay the file's slots, so a read always sees a change not yet written.
  for (auto at = changes_.lower_bound(first); at != changes_.end() && at->first <= last; ++at) {
    slots[at->first - first] = at->second;
  }
  return true;
}

void SlotTable::Set(std::uint64_t number, const Slot& slot) {
  // Slots between the file's end and a new one are holes, which the file
  // gets as zeros when the run is written.
  changes_[number] = slot;
}

WriteFailure SlotTable::WriteChanges(const BookFile& file) {
  auto at = changes_.begin();
  while (at != changes_.end()) {
    // A run of neighbouring slots goes in one write; past the file's end the
    // run goes on to the last change, holes written as zeros, so the file
    // never has a gap.
    const std::uint64_t first = std::min(at->first, fileSlots_ + 1);
    std::string bytes;
    std::uint64_t next = first;
    do {
      for (; next < at->first; ++next) bytes.append(EncodeSlot(Slot()));
      bytes.append(EncodeSlot(at->second));
      ++next;
      ++at;
    } while (at != changes_.end() && (at->first == next || next > fileSlots_));
    const WriteFailure failure = file.WriteAt(SlotPosition(first), bytes);
    // On failure the changes stay held, so a later call writes them all again; fileSlots_ already
    // counts the runs written.
    if (failure != WriteFailure::kNone) return failure;
    fileSlots_ = std::max(fileSlots_, next - 1);
  }
  changes_.clear();
  return WriteFailure::kNone;
}

void ApplyFrame(const Frame& frame, long long at, SlotTable& slots, IndexHeader& header) {
  FrameFacts facts;
  const bool known =
      frame.kind == kEntryFrame || frame.kind == kDeletionFrame || frame.kind == kReplyFrame;
  // A frame of another kind, with facts that cannot be read, or with a slot beyond kMaxSlot counts
  // as dead bytes and is not a change.
  if (!known || !ReadFrameFacts(frame.payload, facts) || facts.slot > kMaxSlot) {
    ApplyUnreadable(frame.size, at, header);
    return;
  }
  if (frame.kind == kEntryFrame) ApplyEntry(facts, frame, at, slots, header);
  if (frame.kind == kDeletionFrame) ApplyDeletion(facts, frame, slots, header);
  if (frame.kind == kReplyFrame) ApplyReply(facts, frame, at, slots, header);
  // Counted for every known frame, even one that changed nothing; covered becomes the offset just
  // past this frame.
  ++header.changes;
  header.covered = static_cast<std::uint64_t>(at) + frame.size;
}

void ApplyUnreadable(std::size_t size, long long at, IndexHeader& header) {
  // Unreadable bytes count as dead and as covered, but not as a change.
  header.dead += size;
  header.covered = static_cast<std::uint64_t>(at) + size;
}

}  // namespace vellumo
