#pragma once
// A new entry log and its index written into temporary files frame by frame,
// as a compaction and a conversion make them: frames are gathered and
// appended a block at a time, and each is applied to the new index at the
// offset it gets, so the index is exactly what a rebuild of the new log
// would give.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/book_file.h"
#include "store/book_index.h"

namespace vellumo {

class LogBuilder {
 public:
  LogBuilder(const std::string& logPath, const std::string& indexPath);
  LogBuilder(const LogBuilder&) = delete;
  LogBuilder& operator=(const LogBuilder&) = delete;

  // Writes the log's header; false when the files cannot be made.
  bool Start(std::string_view generation, std::uint64_t changes);
  // Adds one whole frame; false when it is not one or cannot be written.
  bool Add(std::string_view frame);
  // Writes the frames gathered so far, so that the log file holds them.
  bool WriteGathered();
  // Writes what is gathered, the slots and the index's header, with both
  // files flushed.
  bool Finish();

  const BookFile& log() const { return log_; }
  long long end() const { return end_; }
  std::uint64_t slotCount() const { return slots_.count(); }
  // Why the last write failed (kNone when none did).
  WriteFailure failure() const { return failure_; }

 private:
  BookFile log_;
  BookFile index_;
  SlotTable slots_;
  IndexHeader header_;
  std::string pending_;
  long long end_ = 0;
  WriteFailure failure_ = WriteFailure::kNone;
};

}  // namespace vellumo
