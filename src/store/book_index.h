#pragma once
// The index of a book's entry log ("Family.idx"): a header, then one fixed
// slot per entry number, so that entry n is found by one read at a known
// place whatever the size of the book. It is derived: every byte of it can
// be made again from the entry log, and is whenever it cannot be trusted.
//
// Header (128 bytes):
//   0   "Vellumo index 3\n"
//   16  the generation of the entry log it reflects (16 raw bytes)
//   32  covered: the log offset up to which every frame is reflected
//   40  live: entries not deleted
//   48  changes: raised by every append, deletion and reply; with the
//       generation, the book's state for validators such as ETag
//   56  dead: bytes of the log that no live entry needs (deleted entries,
//       deletion marks, replaced replies), which compaction would reclaim
//   64  the boot of the machine in which the index was last written (16 bytes)
//   80  flushed: the log offset up to which the index is on the disk
//   88  reserved (40 bytes of zeros)
// Slot n (1-based), 32 bytes at 128 + (n - 1) x 32:
//   uint64 the entry frame's offset (0: a hole: never written, or deleted
//          and compacted), uint32 its length, uint32 flags (bit 0 deleted,
//          bit 1 has a reply), uint64 the reply frame's offset, uint32 its
//          length, uint32 the entry's time (seconds since 1970 UTC).
// Every number is little-endian.
//
// The index is written without flushes (the log's flush is a post's only
// one), so after a power cut its pages may hold some of the last writes and
// not others. The boot and flushed fields let that be repaired at a cost
// that does not grow with the book: an index last written in another boot
// has the frames from `flushed` on applied again (applying is idempotent),
// and its counts taken again from its slots.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/book_file.h"
#include "store/frame.h"

namespace vellumo {

constexpr std::string_view kIndexMagic = "Vellumo index 3\n";
constexpr std::size_t kIndexHeaderSize = 128;
constexpr std::size_t kSlotSize = 32;
constexpr std::size_t kGenerationSize = 16;
constexpr std::uint32_t kSlotDeleted = 1;
constexpr std::uint32_t kSlotReplied = 2;
// Entry numbers are ints to the rest of the program.
constexpr std::uint64_t kMaxSlot = 0x7FFFFFFF;

struct IndexHeader {
  std::string generation;  // 16 raw bytes
  std::uint64_t covered = 0;
  std::uint64_t live = 0;
  std::uint64_t changes = 0;
  std::uint64_t dead = 0;
  std::string boot;  // 16 raw bytes, or empty
  std::uint64_t flushed = 0;
};

std::string EncodeIndexHeader(const IndexHeader& header);
// False when the bytes are not an index header.
bool DecodeIndexHeader(std::string_view bytes, IndexHeader& header);

struct Slot {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint32_t flags = 0;
  std::uint64_t replyOffset = 0;
  std::uint32_t replyLength = 0;
  std::uint32_t time = 0;

  bool live() const { return offset != 0 && (flags & kSlotDeleted) == 0; }
  bool replied() const { return (flags & kSlotReplied) != 0 && replyOffset != 0; }
  // Bytes of the log this entry needs while it is live.
  std::uint64_t liveBytes() const { return length + (replied() ? replyLength : 0); }
};

std::string EncodeSlot(const Slot& slot);
Slot DecodeSlot(std::string_view bytes);
long long SlotPosition(std::uint64_t number);
// The number of whole slots in an index file of that size.
std::uint64_t SlotsInIndexOfSize(long long size);

// The slots of an index file with the changes made to them in memory: what
// catching up, rebuilding and a reader's look at the log's unindexed end
// all work on. Changes reach the file only through WriteChanges.
class SlotTable {
 public:
  // file may be null: a table of no slots yet.
  SlotTable(const BookFile* file, std::uint64_t fileSlots) : file_(file), fileSlots_(fileSlots) {}

  std::uint64_t count() const;
  // Slot n (1 ... count()); false when the file cannot be read.
  bool Get(std::uint64_t number, Slot& slot) const;
  // Slots first ... last (within 1 ... count()) in one read of the file.
  bool GetRange(std::uint64_t first, std::uint64_t last, std::vector<Slot>& slots) const;
  void Set(std::uint64_t number, const Slot& slot);
  bool changed() const { return !changes_.empty(); }
  std::size_t changedCount() const { return changes_.size(); }

  // Writes the changed slots, each run of neighbours in one write.
  WriteFailure WriteChanges(const BookFile& file);

 private:
  const BookFile* file_;
  std::uint64_t fileSlots_;
  std::map<std::uint64_t, Slot> changes_;
};

// Applies one whole frame found at offset `at` of the log to the slots and
// the header's counts, and moves `covered` past it. Applying the same frame
// again leaves the same slots.
void ApplyFrame(const Frame& frame, long long at, SlotTable& slots, IndexHeader& header);
// A frame the disk spoilt, or one of a kind not known: its bytes are dead.
void ApplyUnreadable(std::size_t size, long long at, IndexHeader& header);

}  // namespace vellumo
