#include "store/compaction.h"

#include <algorithm>

#include "platform/book_file.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "store/book_backup.h"
#include "store/book_log.h"
#include "store/held_entries.h"
#include "store/log_builder.h"
#include "store/signers.h"

namespace vellumo {
namespace {

constexpr std::uint64_t kSlotsPerRead = 4096;
// The old log is read, and the new one written, this much at a time.
constexpr std::size_t kCopyBlock = 1 << 20;

// Reads stretches of a file through a buffer, so that frames lying one
// after another cost one read per block.
class FrameReader {
 public:
  explicit FrameReader(const BookFile& file) : file_(file) {}
  // The bytes [offset, offset + length); empty when they cannot be read.
  std::string_view Read(std::uint64_t offset, std::uint32_t length) {
    const long long at = static_cast<long long>(offset);
    if (at < bufferAt_ || at + length > bufferAt_ + static_cast<long long>(buffer_.size())) {
      bufferAt_ = at;
      if (!file_.ReadInto(at, std::max<std::size_t>(kCopyBlock, length), buffer_)) {
        buffer_.clear();
      }
    }
    if (at + length > bufferAt_ + static_cast<long long>(buffer_.size())) return {};
    return std::string_view(buffer_).substr(static_cast<std::size_t>(at - bufferAt_), length);
  }

 private:
  const BookFile& file_;
  std::string buffer_;
  long long bufferAt_ = 0;
};

// A live entry's frame, and its latest reply's when that lies before the
// end noted; a slot that a later frame changed is put right when the later
// frames are copied.
bool CopyEntry(std::uint64_t number, const Slot& slot, long long noted, FrameReader& old,
               LogBuilder& out) {
  Frame frame;
  FrameFacts facts;
  const std::string_view entry = old.Read(slot.offset, slot.length);
  if (ReadFrame(entry, frame) != FrameCheck::kWhole || frame.kind != kEntryFrame ||
      !ReadFrameFacts(frame.payload, facts) || facts.slot != number) {
    return true;  // a frame the disk spoilt: nothing of it can be shown
  }
  if (!out.Add(entry)) return false;
  if (!slot.replied() || static_cast<long long>(slot.replyOffset + slot.replyLength) > noted) {
    return true;
  }
  const std::string reply(old.Read(slot.replyOffset, slot.replyLength));
  FrameFacts replyFacts;
  if (ReadFrame(reply, frame) != FrameCheck::kWhole || frame.kind != kReplyFrame ||
      !ReadFrameFacts(frame.payload, replyFacts) || replyFacts.slot != number) {
    return true;
  }
  return out.Add(reply);
}

// Step 2: the live entries of slots 1 ... count, as the old index has them.
bool CopyLiveEntries(const BookFile& oldLog, const BookFile& oldIndex, std::uint64_t count,
                     long long noted, LogBuilder& out) {
  FrameReader old(oldLog);
  const SlotTable slots(&oldIndex, count);
  std::vector<Slot> block;
  for (std::uint64_t first = 1; first <= count; first += kSlotsPerRead) {
    const std::uint64_t last = std::min(count, first + kSlotsPerRead - 1);
    if (!slots.GetRange(first, last, block)) return false;
    for (std::size_t i = 0; i < block.size(); ++i) {
      const Slot& slot = block[i];
      if (slot.live() && static_cast<long long>(slot.offset + slot.length) <= noted &&
          !CopyEntry(first + i, slot, noted, old, out)) {
        return false;
      }
    }
  }
  // The highest number given keeps a deletion mark when its entry is gone,
  // so that an index made again from the new log goes on from it.
  if (count > 0 && out.slotCount() < count) {
    return out.Add(DeletionFrame(count, std::string(), 0, 0));
  }
  return true;
}

// What step 1 noted.
struct Noted {
  long long end = 0;
  std::uint64_t slots = 0;
  std::string generation;
  std::uint64_t changes = 0;
};

// Step 3, under the log's exclusive lock: the frames after the end noted,
// then the renames.
StoreStatus FinishUnderLock(const BookPaths& paths, const BookOptions& options,
                            const Noted& noted, LogBuilder& out, Compacted& compacted) {
  BookLog writer;
  StoreStatus status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
  compacted.setAsideBytes += writer.setAsideBytes();
  if (status != StoreStatus::kDone) return status;
  if (writer.generation() != noted.generation || writer.end() < noted.end) {
    return StoreStatus::kFailed;
  }
  const FrameScan scan =
      ScanFrames(writer.logFile(), noted.end, writer.end(), [&out](const Frame& frame, long long) {
        return out.Add(SealFrame(frame.kind, frame.payload));
      });
  if (scan.readFailed) return StoreStatus::kUnreadable;
  if (!out.Finish()) return StatusOf(out.failure());
  // The signer index carried over covers the new log up to the frames just
  // copied; the next writer adds theirs.
  if (FileExists(paths.compactSigners)) RenameFile(paths.compactSigners, paths.signers);
  if (FileExists(paths.compactBase)) RenameFile(paths.compactBase, paths.nextBase);
  if (!RenameFile(paths.compactIndex, paths.index) || !RenameFile(paths.compactLog, paths.log)) {
    return StoreStatus::kFailed;
  }
  SyncDirectory(paths.directory);
  compacted.bytesAfter = out.end();
  return StoreStatus::kDone;
}

}  // namespace

Compacted CompactCurrent(const BookPaths& paths, const BookOptions& options) {
  Compacted compacted;
  const ExclusiveFileLock lock(paths.lock, options.lockWaitMilliseconds);
  if (!lock.held()) {
    compacted.status = StoreStatus::kBusy;
    return compacted;
  }
  RemoveRewriteLeftovers(paths);
  if ((compacted.status = FinishHeldMove(paths, options)) != StoreStatus::kDone) return compacted;
  Noted noted;
  BookFile oldLog;
  BookFile oldIndex;
  {
    BookLog writer;
    compacted.status = writer.OpenForWriting(paths, options.lockWaitMilliseconds);
    compacted.setAsideBytes = writer.setAsideBytes();
    if (compacted.status != StoreStatus::kDone) return compacted;
    noted = Noted{writer.end(), writer.slotCount(), writer.generation(), writer.header().changes};
    // Opened while the lock is held, so they are the files noted.
    oldLog = BookFile(paths.log, BookFile::Mode::kRead);
    oldIndex = BookFile(paths.index, BookFile::Mode::kRead);
  }
  compacted.bytesBefore = noted.end;
  LogBuilder out(paths.compactLog, paths.compactIndex);
  const std::string generation = NewGeneration();
  bool copied = oldLog.open() && oldIndex.open() && !generation.empty() &&
                out.Start(generation, noted.changes + 1) &&
                CopyLiveEntries(oldLog, oldIndex, noted.slots, noted.end, out) &&
                out.WriteGathered();
  if (copied && FileExists(paths.signers)) {
    std::vector<std::uint64_t> keys;
    if (ReadSignerKeys(paths.signers, noted.generation, keys)) {
      copied = WriteSignerFile(paths.compactSigners, generation, std::move(keys), out.log(),
                               kLogHeaderSize, out.end());
    }
  }
  if (copied && options.dailyBackups > 0) {
    CopyToFile(out.log(), 0, out.end(), paths.compactBase);
  }
  if (copied) {
    compacted.status = FinishUnderLock(paths, options, noted, out, compacted);
  } else {
    compacted.status = out.failure() != WriteFailure::kNone ? StatusOf(out.failure())
                                                            : StoreStatus::kUnreadable;
  }
  if (compacted.status != StoreStatus::kDone) RemoveRewriteLeftovers(paths);
  return compacted;
}

bool CompactionDue(const BookPaths& paths, const BookOptions& options) {
  BookLog reader;
  if (reader.OpenForReading(paths, options.lockWaitMilliseconds) != StoreStatus::kDone ||
      reader.empty()) {
    return false;
  }
  const long long dead = static_cast<long long>(reader.header().dead);
  return dead >= kCompactionMinimumDead && dead * 4 > reader.end();
}

}  // namespace vellumo
