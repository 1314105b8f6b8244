#pragma once
// A book's entry log ("Family.dat") with its index ("Family.idx"), opened
// for reading or for writing.
//
// The log starts with a 64-byte header that `head -c 64` shows:
//   "Vellumo book 3 " + the generation (32 lower-case hex digits of 16
//   random bytes, new at creation and at every compaction or conversion) +
//   spaces up to byte 62 + "\n".
// Frames (store/frame.h, store/entry.h) follow, appended and never changed
// until a compaction writes a new log.
//
// Writing (an append, a deletion mark, a reply) holds the log's exclusive
// lock for as long as one change takes:
//   1. Catch up: frames past the index's `covered` are applied to the index.
//      A partial frame at the end is set aside (its bytes appended to
//      Family.torn, the log cut back to its last whole frame), so nothing is
//      ever appended after a partial frame. An index that is missing, of
//      another generation or covering more than the log holds is made again
//      from the log; one last written in another boot of the machine is
//      repaired from its `flushed` mark (book_index.h).
//   2. The frames go at the end in one write, and the log is flushed: the
//      change's only flush.
//   3. The index's slots, then its header, are written, without a flush.
// Reading holds the shared lock only while it reads. A reader that finds
// frames past `covered` (a writer was killed between steps 2 and 3) parses
// them itself in memory, never writing the index under a shared lock; when
// they are many (more than kReaderTailLimit bytes), or the index cannot be
// used at all, it lets go, catches up as a writer once, and reads again.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/book_file.h"
#include "store/book_index.h"
#include "store/book_paths.h"
#include "store/entry.h"
#include "store/frame.h"
#include "store/store_status.h"

namespace vellumo {

constexpr std::string_view kLogMagic = "Vellumo book 3 ";
constexpr std::size_t kLogHeaderSize = 64;
// A reader parses at most this much of the log past the index itself.
constexpr long long kReaderTailLimit = 1 << 20;
// The index is flushed, and its `flushed` mark moved, once the log has grown
// by this much since the last time: a power cut costs at most this much
// replay.
constexpr long long kIndexFlushInterval = 8 << 20;

// The header of a log, and of the held entries' file, of a generation.
std::string LogHeader(std::string_view magic, std::string_view generation);
// The generation (16 raw bytes) of a header; false when the bytes are not
// one with that magic.
bool ReadLogHeader(std::string_view bytes, std::string_view magic, std::string& generation);
// 16 random bytes; empty when the random source cannot be had.
std::string NewGeneration();
std::string GenerationText(std::string_view generation);

// What the data file under a book's name is.
enum class BookFormat {
  kNew,      // missing or empty: a new book, made in the current format
  kCurrent,  // an entry log
  kOld,      // fixed records of the old format
};
BookFormat FormatOfDataFile(const std::string& dataPath);

// Goes through the whole frames of [from, to) of the file, which must start
// at a frame. visit returns false to stop. wholeEnd gets the end of the last
// whole frame: what lies after it is partial. Damaged frames before that
// are passed over and counted in damagedBytes (and told to onDamaged).
struct FrameScan {
  long long wholeEnd = 0;
  long long damagedBytes = 0;
  bool readFailed = false;
};
using FrameVisit = std::function<bool(const Frame& frame, long long at)>;
FrameScan ScanFrames(const BookFile& file, long long from, long long to, const FrameVisit& visit,
                     const std::function<void(std::size_t size, long long at)>& onDamaged = {});

// Appends the bytes [from, to) of a file to the book's torn file and cuts the
// file back to from, flushing both. Nothing is cut when the copy fails.
StoreStatus SetTailAside(const BookFile& file, long long from, long long to,
                         const std::string& tornPath);

// Removes the temporary files of a compaction or conversion, without
// asking: for the holder of the book's lock (Family.lock).
void RemoveRewriteLeftovers(const BookPaths& paths);
// Removes them when a killed rewrite left them: when they exist and no
// rewrite holds the book's lock. Every writer of a book calls it.
void RemoveStaleRewrites(const BookPaths& paths);

class BookLog {
 public:
  BookLog() = default;
  BookLog(const BookLog&) = delete;
  BookLog& operator=(const BookLog&) = delete;

  // Opens the log under its shared lock, with an index that can be trusted
  // (see above). A missing or empty log is an empty book (empty()); a file
  // of the old format is kUnreadable with oldFormat() set.
  StoreStatus OpenForReading(const BookPaths& paths, int waitMilliseconds);

  // Opens the log under its exclusive lock, making a new book when there is
  // none, and brings the index up to date.
  StoreStatus OpenForWriting(const BookPaths& paths, int waitMilliseconds);

  // Lets go of the lock and closes the files.
  void Close();

  // A reader of a long walk lets go of the shared lock between blocks and
  // takes it again: the log's bytes never change under it (a compaction
  // writes a new file), only the index's flags may move on meanwhile.
  void ReleaseLock();
  bool RetakeLock(int waitMilliseconds);

  bool empty() const { return empty_; }
  bool oldFormat() const { return oldFormat_; }
  bool writing() const { return writing_; }
  const BookPaths& paths() const { return paths_; }
  const std::string& generation() const { return generation_; }
  const IndexHeader& header() const { return header_; }
  long long end() const { return end_; }
  std::uint64_t slotCount() const { return slots_.count(); }
  // Bytes of a partial tail set aside while opening (to log as
  // "Torn-Record-Set-Aside").
  long long setAsideBytes() const { return setAside_; }
  const BookFile& logFile() const { return log_; }

  bool GetSlots(std::uint64_t first, std::uint64_t last, std::vector<Slot>& slots) const;

  // The entries of the slots (each a live slot's number and contents), with
  // their replies, read in as few reads as the frames' places allow. An
  // entry whose frame cannot be read is left out.
  bool ReadEntries(const std::vector<std::pair<std::uint64_t, Slot>>& wanted,
                   std::vector<Entry>& entries) const;

  // What the entry frame of a live slot says (its views point into bytes);
  // false when it cannot be read or is not that slot's.
  bool ReadEntryFacts(std::uint64_t number, const Slot& slot, std::string& bytes,
                      FrameFacts& facts) const;
  // The identity of the entry in a live slot; empty when it cannot be read.
  std::string IdentityOf(std::uint64_t number, const Slot& slot) const;

  // Writing only: the frames at the end in one write, flushed, then applied
  // to the index. end gets where they begin.
  StoreStatus AppendFrames(std::string_view frames, long long& at);

 private:
  StoreStatus ReadHeaderOfLog();
  bool IndexUsable();
  bool ReadTail(long long limit);
  StoreStatus StartNewLog();
  StoreStatus CatchUp();
  StoreStatus Rebuild();
  StoreStatus Recover();
  StoreStatus ApplyRange(long long from);
  StoreStatus WriteIndex();
  void FlushIndexNowAndThen();

  BookPaths paths_;
  BookFile log_;
  BookFile index_;
  std::string generation_;
  IndexHeader header_;
  SlotTable slots_{nullptr, 0};
  long long end_ = 0;
  long long setAside_ = 0;
  bool empty_ = false;
  bool oldFormat_ = false;
  bool writing_ = false;
};

}  // namespace vellumo
