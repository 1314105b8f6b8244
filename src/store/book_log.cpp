#include "store/book_log.h"

#include <algorithm>
#include <climits>

#include "platform/clock.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "support/crypto.h"
#include "support/random.h"

namespace vellumo {
namespace {

constexpr std::size_t kLogLineEnd = kLogHeaderSize - 1;
// Frames are read at most this much at a time by a pass over the log.
constexpr long long kScanBlock = 1 << 20;
// A rebuild writes the slots it has made whenever this many are waiting.
constexpr std::size_t kSlotsPerWrite = 1 << 16;
// Slots read at a time when the counts are taken again.
constexpr std::uint64_t kSlotsPerRead = 4096;
// The frames of a page are read in one read when the stretch they lie in is
// at most this much longer than they are together.
constexpr long long kSpanSlack = 64 << 10;
// A rebuilt index of an unknown past counts its changes on from this times
// the seconds since 1970, past any count an earlier index of the generation
// can have reached, so a validator handed out before never matches again.
constexpr int kChangesPerSecondShift = 16;

bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
  });
}

// The first bytes of a header whose write was cut short: a book whose
// making was killed.
bool IsStartOfHeader(std::string_view bytes) {
  const std::size_t compared = std::min(bytes.size(), kLogMagic.size());
  return bytes.substr(0, compared) == kLogMagic.substr(0, compared);
}

void CountLiveSlots(const std::vector<Slot>& slots, std::uint64_t& live, std::uint64_t& bytes) {
  for (const Slot& slot : slots) {
    if (!slot.live()) continue;
    ++live;
    bytes += slot.liveBytes();
  }
}

// The frame at a place of a block read from the log, when it is a whole
// frame of the kind.
bool FrameIn(std::string_view block, long long blockAt, std::uint64_t offset,
             std::uint32_t length, char kind, Frame& frame) {
  const long long at = static_cast<long long>(offset) - blockAt;
  if (at < 0 || static_cast<std::size_t>(at) + length > block.size()) return false;
  return ReadFrame(block.substr(static_cast<std::size_t>(at), length), frame) ==
             FrameCheck::kWhole &&
         frame.kind == kind;
}

}  // namespace

std::string LogHeader(std::string_view magic, std::string_view generation) {
  std::string header(magic);
  header.append(LowerHex(generation));
  header.resize(kLogLineEnd, ' ');
  header.push_back('\n');
  return header;
}

bool ReadLogHeader(std::string_view bytes, std::string_view magic, std::string& generation) {
  const std::size_t digits = kGenerationSize * 2;
  if (bytes.size() < kLogHeaderSize || bytes.substr(0, magic.size()) != magic ||
      bytes[kLogLineEnd] != '\n') {
    return false;
  }
  const std::string_view hex = bytes.substr(magic.size(), digits);
  if (!IsLowerHex(hex)) return false;
  generation = HexDecode(hex);
  return generation.size() == kGenerationSize;
}

std::string NewGeneration() {
  const std::string bytes = RandomBytes(kGenerationSize);
  return bytes.size() == kGenerationSize ? bytes : std::string();
}

std::string GenerationText(std::string_view generation) { return LowerHex(generation); }

BookFormat FormatOfDataFile(const std::string& dataPath) {
  const BookFile file(dataPath, BookFile::Mode::kRead);
  if (file.state() == BookFile::State::kMissing) return BookFormat::kNew;
  if (!file.open()) return BookFormat::kCurrent;
  char first = 0;
  const long long got = file.ReadAt(0, &first, 1);
  if (got == 0) return BookFormat::kNew;
  // An old file starts with a date's digit or the NUL of a blanked record,
  // never with the "V" of a header.
  return got == 1 && first != kLogMagic[0] ? BookFormat::kOld : BookFormat::kCurrent;
}

FrameScan ScanFrames(const BookFile& file, long long from, long long to, const FrameVisit& visit,
                     const std::function<void(std::size_t, long long)>& onDamaged) {
  FrameScan scan;
  scan.wholeEnd = from;
  std::string buffer;
  long long bufferAt = from;
  std::vector<std::pair<std::size_t, long long>> damaged;  // since the last whole frame
  long long at = from;
  while (at < to) {
    const std::size_t start = static_cast<std::size_t>(at - bufferAt);
    Frame frame;
    const FrameCheck check =
        ReadFrame(std::string_view(buffer).substr(std::min(start, buffer.size())), frame);
    const long long bufferEnd = bufferAt + static_cast<long long>(buffer.size());
    if (check == FrameCheck::kPartial && bufferEnd < to) {
      // The frame may go on past what is read: the next block, which holds
      // at least the longest frame from here.
      buffer.erase(0, std::min(start, buffer.size()));
      bufferAt = at;
      const long long readTo = std::min(to, at + kScanBlock + static_cast<long long>(kMaxFrameSize));
      std::string block;
      const long long readFrom = bufferAt + static_cast<long long>(buffer.size());
      if (!file.ReadInto(readFrom, static_cast<std::size_t>(readTo - readFrom), block)) {
        scan.readFailed = true;
        return scan;
      }
      if (block.empty()) break;  // the file is shorter than it was said to be
      buffer.append(block);
      continue;
    }
    if (check == FrameCheck::kPartial) break;
    if (check == FrameCheck::kDamaged) {
      damaged.emplace_back(frame.size, at);
      at += static_cast<long long>(frame.size);
      continue;
    }
    for (const auto& [size, where] : damaged) {
      scan.damagedBytes += static_cast<long long>(size);
      if (onDamaged) onDamaged(size, where);
    }
    damaged.clear();
    const bool goOn = visit(frame, at);
    at += static_cast<long long>(frame.size);
    scan.wholeEnd = at;
    if (!goOn) break;
  }
  return scan;
}

StoreStatus SetTailAside(const BookFile& file, long long from, long long to,
                         const std::string& tornPath) {
  // The torn file is appended to by writers of the log and of the held
  // entries alike, so every piece goes to its end in a write of its own.
  const BookFile torn(tornPath, BookFile::Mode::kAppend);
  if (!torn.open()) return StoreStatus::kFailed;
  std::string piece;
  for (long long at = from; at < to; at += static_cast<long long>(piece.size())) {
    long long end = 0;
    if (!file.ReadInto(at, static_cast<std::size_t>(std::min(to - at, kScanBlock)), piece) ||
        piece.empty()) {
      return StoreStatus::kUnreadable;
    }
    const WriteFailure written = torn.Append(piece, end);
    if (written != WriteFailure::kNone) return StatusOf(written);
  }
  if (!torn.Flush() || !file.Truncate(from) || !file.Flush()) return StoreStatus::kFailed;
  return StoreStatus::kDone;
}

void RemoveRewriteLeftovers(const BookPaths& paths) {
  for (const std::string& path : {paths.compactLog, paths.compactIndex, paths.compactSigners,
                                  paths.compactBase, paths.convertLog, paths.convertIndex,
                                  paths.convertPending}) {
    DeleteFile(path);
  }
}

// The log of a rewrite is made first and given its place last, so while it
// is missing none of the other temporary files is left.
void RemoveStaleRewrites(const BookPaths& paths) {
  if (!FileExists(paths.compactLog) && !FileExists(paths.convertLog)) return;
  const ExclusiveFileLock lock(paths.lock, 0);
  if (lock.held()) RemoveRewriteLeftovers(paths);
}

void BookLog::Close() {
  log_ = BookFile();
  index_ = BookFile();
  slots_ = SlotTable(nullptr, 0);
  header_ = IndexHeader();
  generation_.clear();
  end_ = 0;
  empty_ = false;
  oldFormat_ = false;
}

void BookLog::ReleaseLock() { log_.ReleaseLock(); }

bool BookLog::RetakeLock(int waitMilliseconds) {
  return log_.TakeLock(BookFile::Lock::kShared, waitMilliseconds) == 1;
}

StoreStatus BookLog::ReadHeaderOfLog() {
  std::string bytes;
  if (!log_.ReadInto(0, kLogHeaderSize, bytes)) return StoreStatus::kUnreadable;
  if (ReadLogHeader(bytes, kLogMagic, generation_)) return StoreStatus::kDone;
  oldFormat_ = !bytes.empty() && bytes[0] != kLogMagic[0];
  return StoreStatus::kUnreadable;
}

bool BookLog::IndexUsable() {
  std::string bytes;
  if (!index_.open() || !index_.ReadInto(0, kIndexHeaderSize, bytes) ||
      !DecodeIndexHeader(bytes, header_)) {
    return false;
  }
  slots_ = SlotTable(&index_, SlotsInIndexOfSize(index_.Size()));
  return header_.generation == generation_ && header_.boot == BootIdentity() &&
         header_.covered >= kLogHeaderSize && header_.covered <= static_cast<std::uint64_t>(end_);
}

// A reader's look at frames past the index: applied to the slots in memory
// only. A partial frame at the end is left for the next writer.
bool BookLog::ReadTail(long long limit) {
  const long long covered = static_cast<long long>(header_.covered);
  if (covered == end_) return true;
  if (end_ - covered > limit) return false;
  const FrameScan scan = ScanFrames(
      log_, covered, end_,
      [this](const Frame& frame, long long at) {
        ApplyFrame(frame, at, slots_, header_);
        return true;
      },
      [this](std::size_t size, long long at) { ApplyUnreadable(size, at, header_); });
  return !scan.readFailed;
}

StoreStatus BookLog::OpenForReading(const BookPaths& paths, int waitMilliseconds) {
  long long setAside = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    Close();
    paths_ = paths;
    writing_ = false;
    bool busy = false;
    log_ = OpenLockedBookFile(paths.log, BookFile::Mode::kRead, BookFile::Lock::kShared,
                              waitMilliseconds, busy);
    if (log_.state() == BookFile::State::kMissing) {
      empty_ = true;
      return StoreStatus::kDone;
    }
    if (!log_.open()) return busy ? StoreStatus::kBusy : StoreStatus::kUnreadable;
    end_ = log_.Size();
    if (end_ < static_cast<long long>(kLogHeaderSize)) {
      std::string bytes;
      empty_ = log_.ReadInto(0, kLogHeaderSize, bytes) && IsStartOfHeader(bytes);
      oldFormat_ = !empty_ && !bytes.empty();
      return empty_ ? StoreStatus::kDone : StoreStatus::kUnreadable;
    }
    const StoreStatus header = ReadHeaderOfLog();
    if (header != StoreStatus::kDone) return header;
    index_ = BookFile(paths.index, BookFile::Mode::kRead);
    // The second time round, after a writer has caught up, whatever is
    // still past the index (a disk too full for the index to grow) is read
    // in memory however long it is.
    if (IndexUsable() && ReadTail(attempt == 0 ? kReaderTailLimit : LLONG_MAX)) {
      setAside_ = setAside;
      return StoreStatus::kDone;
    }
    Close();
    BookLog writer;
    const StoreStatus caughtUp = writer.OpenForWriting(paths, waitMilliseconds);
    if (caughtUp != StoreStatus::kDone) return caughtUp;
    setAside += writer.setAsideBytes();
  }
  return StoreStatus::kUnreadable;
}

StoreStatus BookLog::OpenForWriting(const BookPaths& paths, int waitMilliseconds) {
  Close();
  paths_ = paths;
  writing_ = true;
  setAside_ = 0;
  bool busy = false;
  log_ = OpenLockedBookFile(paths.log, BookFile::Mode::kAppend, BookFile::Lock::kExclusive,
                            waitMilliseconds, busy);
  if (!log_.open()) return busy ? StoreStatus::kBusy : StoreStatus::kUnreadable;
  // Only a holder of the exclusive lock writes these, so what is found now
  // is the leftover of a killed run.
  DeleteFile(paths.backupTemporary);
  DeleteFile(paths.signersTemporary);
  RemoveStaleRewrites(paths);
  end_ = log_.Size();
  if (end_ < static_cast<long long>(kLogHeaderSize)) {
    const StoreStatus made = StartNewLog();
    if (made != StoreStatus::kDone) return made;
  }
  const StoreStatus header = ReadHeaderOfLog();
  if (header != StoreStatus::kDone) return header;
  index_ = BookFile(paths.index, BookFile::Mode::kCreate);
  if (!index_.open()) return StoreStatus::kFailed;
  std::string bytes;
  const bool decoded = index_.ReadInto(0, kIndexHeaderSize, bytes) &&
                       DecodeIndexHeader(bytes, header_) && header_.generation == generation_;
  if (!decoded) header_ = IndexHeader();
  if (!decoded || header_.covered < kLogHeaderSize ||
      header_.covered > static_cast<std::uint64_t>(end_)) {
    return Rebuild();
  }
  slots_ = SlotTable(&index_, SlotsInIndexOfSize(index_.Size()));
  if (header_.boot != BootIdentity()) return Recover();
  return CatchUp();
}

StoreStatus BookLog::StartNewLog() {
  if (end_ > 0) {
    std::string bytes;
    if (!log_.ReadInto(0, static_cast<std::size_t>(end_), bytes)) return StoreStatus::kUnreadable;
    if (!IsStartOfHeader(bytes)) {
      oldFormat_ = true;
      return StoreStatus::kUnreadable;
    }
    const StoreStatus aside = SetTailAside(log_, 0, end_, paths_.torn);
    if (aside != StoreStatus::kDone) return aside;
    setAside_ += end_;
  }
  const std::string generation = NewGeneration();
  if (generation.empty()) return StoreStatus::kFailed;
  long long end = 0;
  const WriteFailure failure = log_.Append(LogHeader(kLogMagic, generation), end);
  if (failure != WriteFailure::kNone) return StatusOf(failure);
  if (!log_.Flush()) return StoreStatus::kFailed;
  SyncDirectory(paths_.directory);
  end_ = end;
  return StoreStatus::kDone;
}

StoreStatus BookLog::ApplyRange(long long from) {
  WriteFailure written = WriteFailure::kNone;
  const FrameScan scan = ScanFrames(
      log_, from, end_,
      [&](const Frame& frame, long long at) {
        ApplyFrame(frame, at, slots_, header_);
        if (slots_.changedCount() >= kSlotsPerWrite) written = slots_.WriteChanges(index_);
        return written == WriteFailure::kNone;
      },
      [this](std::size_t size, long long at) { ApplyUnreadable(size, at, header_); });
  if (scan.readFailed) return StoreStatus::kUnreadable;
  if (written != WriteFailure::kNone) return StatusOf(written);
  if (scan.wholeEnd < end_) {
    const StoreStatus aside = SetTailAside(log_, scan.wholeEnd, end_, paths_.torn);
    if (aside != StoreStatus::kDone) return aside;
    setAside_ += end_ - scan.wholeEnd;
    end_ = scan.wholeEnd;
  }
  header_.covered = static_cast<std::uint64_t>(end_);
  return StoreStatus::kDone;
}

StoreStatus BookLog::CatchUp() {
  if (header_.covered == static_cast<std::uint64_t>(end_)) return StoreStatus::kDone;
  const StoreStatus applied = ApplyRange(static_cast<long long>(header_.covered));
  if (applied != StoreStatus::kDone) return applied;
  return WriteIndex();
}

StoreStatus BookLog::Rebuild() {
  const bool sameGeneration = header_.generation == generation_;
  const std::uint64_t changes =
      sameGeneration ? header_.changes
                     : static_cast<std::uint64_t>(CurrentEpochSeconds()) << kChangesPerSecondShift;
  header_ = IndexHeader();
  header_.generation = generation_;
  header_.covered = kLogHeaderSize;
  header_.changes = changes;
  header_.boot = BootIdentity();
  // Until the header is written at the end, the index reads as none at all.
  if (!index_.Truncate(0)) return StoreStatus::kFailed;
  const WriteFailure blank = index_.WriteAt(0, std::string(kIndexHeaderSize, '\0'));
  if (blank != WriteFailure::kNone) return StatusOf(blank);
  slots_ = SlotTable(&index_, 0);
  const StoreStatus applied = ApplyRange(kLogHeaderSize);
  if (applied != StoreStatus::kDone) return applied;
  const WriteFailure written = slots_.WriteChanges(index_);
  if (written != WriteFailure::kNone) return StatusOf(written);
  if (!index_.Flush()) return StoreStatus::kFailed;
  header_.flushed = header_.covered;
  return WriteIndex();
}

// The index was last written in another boot of the machine: every frame
// from the mark up to which it was on the disk is applied again, and the
// counts, which may have reached the disk without their slots, are taken
// again from the slots.
StoreStatus BookLog::Recover() {
  if (header_.flushed < kLogHeaderSize || header_.flushed > header_.covered) return Rebuild();
  header_.covered = header_.flushed;
  const StoreStatus applied = ApplyRange(static_cast<long long>(header_.flushed));
  if (applied != StoreStatus::kDone) return applied;
  const WriteFailure written = slots_.WriteChanges(index_);
  if (written != WriteFailure::kNone) return StatusOf(written);
  std::uint64_t live = 0;
  std::uint64_t liveBytes = 0;
  std::vector<Slot> block;
  for (std::uint64_t first = 1; first <= slots_.count(); first += kSlotsPerRead) {
    const std::uint64_t last = std::min(slots_.count(), first + kSlotsPerRead - 1);
    if (!slots_.GetRange(first, last, block)) return StoreStatus::kUnreadable;
    CountLiveSlots(block, live, liveBytes);
  }
  header_.live = live;
  const std::uint64_t used = header_.covered - kLogHeaderSize;
  header_.dead = used > liveBytes ? used - liveBytes : 0;
  if (!index_.Flush()) return StoreStatus::kFailed;
  header_.boot = BootIdentity();
  header_.flushed = header_.covered;
  return WriteIndex();
}

StoreStatus BookLog::WriteIndex() {
  const WriteFailure slots = slots_.WriteChanges(index_);
  if (slots != WriteFailure::kNone) return StatusOf(slots);
  const WriteFailure header = index_.WriteAt(0, EncodeIndexHeader(header_));
  if (header != WriteFailure::kNone) return StatusOf(header);
  FlushIndexNowAndThen();
  return StoreStatus::kDone;
}

// The header's new mark is written after the flush, so a mark on the disk
// never claims slots that are not.
void BookLog::FlushIndexNowAndThen() {
  if (header_.covered - header_.flushed < static_cast<std::uint64_t>(kIndexFlushInterval)) return;
  if (!index_.Flush()) return;
  header_.flushed = header_.covered;
  static_cast<void>(index_.WriteAt(0, EncodeIndexHeader(header_)));
}

StoreStatus BookLog::AppendFrames(std::string_view frames, long long& at) {
  if (!writing_) return StoreStatus::kFailed;
  long long newEnd = 0;
  const WriteFailure failure = log_.Append(frames, newEnd);
  if (failure != WriteFailure::kNone) return StatusOf(failure);
  if (!log_.Flush()) {
    static_cast<void>(log_.Truncate(end_));
    return StoreStatus::kFailed;
  }
  at = end_;
  std::string_view rest = frames;
  long long offset = end_;
  Frame frame;
  while (!rest.empty() && ReadFrame(rest, frame) == FrameCheck::kWhole) {
    ApplyFrame(frame, offset, slots_, header_);
    offset += static_cast<long long>(frame.size);
    rest.remove_prefix(frame.size);
  }
  end_ = newEnd;
  // The frames are on the disk: an index that cannot be written now is
  // brought up to date by the next writer's catch-up.
  static_cast<void>(WriteIndex());
  return StoreStatus::kDone;
}

bool BookLog::GetSlots(std::uint64_t first, std::uint64_t last, std::vector<Slot>& slots) const {
  return slots_.GetRange(first, last, slots);
}

bool BookLog::ReadEntryFacts(std::uint64_t number, const Slot& slot, std::string& bytes,
                             FrameFacts& facts) const {
  Frame frame;
  return slot.live() && log_.ReadInto(static_cast<long long>(slot.offset), slot.length, bytes) &&
         FrameIn(bytes, static_cast<long long>(slot.offset), slot.offset, slot.length,
                 kEntryFrame, frame) &&
         ReadFrameFacts(frame.payload, facts) && facts.slot == number;
}

std::string BookLog::IdentityOf(std::uint64_t number, const Slot& slot) const {
  std::string bytes;
  FrameFacts facts;
  return ReadEntryFacts(number, slot, bytes, facts) ? std::string(facts.identity) : std::string();
}

bool BookLog::ReadEntries(const std::vector<std::pair<std::uint64_t, Slot>>& wanted,
                          std::vector<Entry>& entries) const {
  entries.clear();
  if (wanted.empty()) return true;
  long long first = LLONG_MAX;
  long long last = 0;
  long long needed = 0;
  for (const auto& [number, slot] : wanted) {
    first = std::min(first, static_cast<long long>(slot.offset));
    last = std::max(last, static_cast<long long>(slot.offset + slot.length));
    needed += slot.length;
    if (slot.replied()) {
      first = std::min(first, static_cast<long long>(slot.replyOffset));
      last = std::max(last, static_cast<long long>(slot.replyOffset + slot.replyLength));
      needed += slot.replyLength;
    }
  }
  const bool oneRead = last - first <= needed + kSpanSlack;
  std::string block;
  if (oneRead && !log_.ReadInto(first, static_cast<std::size_t>(last - first), block)) {
    return false;
  }
  // A frame of the block, or read on its own when the frames lie far apart.
  auto frameAt = [&](std::uint64_t offset, std::uint32_t length, char kind, std::string& own,
                     Frame& frame) {
    if (oneRead) return FrameIn(block, first, offset, length, kind, frame);
    return log_.ReadInto(static_cast<long long>(offset), length, own) &&
           FrameIn(own, static_cast<long long>(offset), offset, length, kind, frame);
  };
  std::string own;
  std::string ownReply;
  for (const auto& [number, slot] : wanted) {
    Frame frame;
    Entry entry;
    if (!frameAt(slot.offset, slot.length, kEntryFrame, own, frame) ||
        !ReadEntryFrame(frame.payload, entry) ||
        static_cast<std::uint64_t>(entry.number) != number) {
      continue;  // a frame the disk spoilt: the entry cannot be shown
    }
    Frame replyFrame;
    FrameFacts facts;
    if (slot.replied() &&
        frameAt(slot.replyOffset, slot.replyLength, kReplyFrame, ownReply, replyFrame) &&
        ReadFrameFacts(replyFrame.payload, facts) && facts.slot == number) {
      entry.reply = ReplyOfFrame(facts);
    }
    entries.push_back(std::move(entry));
  }
  return true;
}

}  // namespace vellumo
