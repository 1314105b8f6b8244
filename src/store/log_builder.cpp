/*
 * Writes a log and its index from scratch. Start writes a zeroed index header and the log header.
 * Add checks each frame, updates the slots and header, and gathers its bytes. Finish writes the
 * rest, flushes both files and only then writes the real index header, so a build stopped earlier
 * leaves an index that reads as none.
 */
#include "store/log_builder.h"

#include "store/book_log.h"

namespace vellumo {
namespace {

// Frames are written, and slots, when this much has gathered.
constexpr std::size_t kWriteBlock = 1 << 20;
constexpr std::size_t kSlotsPerWrite = 4096;

}  // namespace

LogBuilder::LogBuilder(const std::string& logPath, const std::string& indexPath)
    : log_(logPath, BookFile::Mode::kFresh),
      index_(indexPath, BookFile::Mode::kFresh),
      slots_(&index_, 0) {}

bool LogBuilder::Start(std::string_view generation, std::uint64_t changes) {
  if (!log_.open() || !index_.open() || generation.size() != kGenerationSize) return false;
  header_.generation = std::string(generation);
  header_.changes = changes;
  header_.covered = kLogHeaderSize;
  // Until its header is written at the end, the index reads as none.
  failure_ = index_.WriteAt(0, std::string(kIndexHeaderSize, '\0'));
  if (failure_ == WriteFailure::kNone) failure_ = log_.Append(LogHeader(kLogMagic, generation), end_);
  return failure_ == WriteFailure::kNone;
}

bool LogBuilder::Add(std::string_view frame) {
  Frame read;
  if (ReadFrame(frame, read) != FrameCheck::kWhole) return false;
  // Given end_ before it advances, so the frame is recorded at its own offset.
  ApplyFrame(read, end_, slots_, header_);
  end_ += static_cast<long long>(read.size);
  // Only the frame's own bytes are kept, even when the view holds more after it.
  pending_.append(frame.substr(0, read.size));
  return pending_.size() < kWriteBlock || WriteGathered();
}

bool LogBuilder::WriteGathered() {
  long long written = 0;
  if (!pending_.empty()) failure_ = log_.Append(pending_, written);
  // Cleared even after a failed append; failure_ keeps the failure, so later calls still report
  // false.
  pending_.clear();
  if (failure_ == WriteFailure::kNone && slots_.changedCount() >= kSlotsPerWrite) {
    failure_ = slots_.WriteChanges(index_);
  }
  return failure_ == WriteFailure::kNone;
}

bool LogBuilder::Finish() {
  if (!WriteGathered()) return false;
  failure_ = slots_.WriteChanges(index_);
  if (failure_ != WriteFailure::kNone) return false;
  // Both files reach the disk before the header names them as flushed.
  if (!log_.Flush() || !index_.Flush()) {
    failure_ = WriteFailure::kOther;
    return false;
  }
  header_.boot = BootIdentity();
  header_.flushed = header_.covered;
  failure_ = index_.WriteAt(0, EncodeIndexHeader(header_));
  return failure_ == WriteFailure::kNone;
}

}  // namespace vellumo
