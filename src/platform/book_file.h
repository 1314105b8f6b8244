#pragma once
// One open file of a book in the current format (its entry log, index, held
// entries, signer index, backups and their temporary files), with the few
// calls the store makes on it: locks taken and let go while the file stays
// open, reads and writes at an offset, one-write appends, cutting, flushing
// and copying a stretch of it into another file.
//
// Unlike LockedDataFile, the lock is not tied to the object's life: a reader
// of a long export takes the shared lock for each block it reads, and a
// writer keeps the file open while it waits for the exclusive one. Closing
// the file (the object's end) lets go of any lock it holds, so no crash,
// kill or full disk leaves a book locked.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/data_file.h"

namespace vellumo {

class BookFile {
 public:
  enum class Mode {
    kRead,     // read only
    kUpdate,   // read and write, never created
    kCreate,   // read and write, created when missing
    kAppend,   // read and write, created when missing, every write at the end
    kFresh,    // read and write, created or emptied: a temporary file
  };
  enum class State {
    kOpen,
    kMissing,  // no file under the name (never for the creating modes)
    kFailed,   // cannot be opened: no permission, a folder, no folder, not a regular file
  };
  enum class Lock { kShared, kExclusive };

  BookFile() = default;
  BookFile(const std::string& path, Mode mode);
  ~BookFile();
  BookFile(BookFile&& other) noexcept;
  BookFile& operator=(BookFile&& other) noexcept;
  BookFile(const BookFile&) = delete;
  BookFile& operator=(const BookFile&) = delete;

  State state() const { return state_; }
  bool open() const { return state_ == State::kOpen; }

  // Takes the lock, asking again until it is had or the wait is over.
  // 1: had; 0: another holder kept it for the whole wait; -1: failed.
  int TakeLock(Lock lock, int waitMilliseconds);
  void ReleaseLock();

  // Whether the name still leads to this file (a rename may have put
  // another file under it since it was opened).
  bool IsUnder(const std::string& path) const;

  // The file's size now; -1 when it is not open.
  long long Size() const;

  // Reads up to size bytes at offset: the number read, fewer only at the
  // end of the file; -1 when the read fails.
  long long ReadAt(long long offset, char* buffer, std::size_t size) const;
  // The bytes at offset, as many as there are up to size; false on failure.
  bool ReadInto(long long offset, std::size_t size, std::string& bytes) const;

  // Writes all the bytes at offset (not to be used in kAppend mode).
  WriteFailure WriteAt(long long offset, std::string_view bytes) const;

  // Writes the bytes at the end in one write(2). A write that lands only in
  // part is cut off again, so the file ends where it ended before. end gets
  // the offset just past the bytes. Nothing is flushed.
  WriteFailure Append(std::string_view bytes, long long& end) const;

  // Appends length bytes of source from offset at this file's end, a block
  // at a time (copy_file_range, which may share the blocks where the file
  // system can). A copy that fails is cut off again. Not for a file in
  // kAppend mode, whose writes another process may be adding to meanwhile.
  WriteFailure AppendCopy(const BookFile& source, long long offset, long long length) const;

  bool Truncate(long long size) const;
  // Puts the file's bytes on the disk (fdatasync).
  bool Flush() const;

 private:
  int descriptor_ = -1;
  State state_ = State::kFailed;
};

// Opens the file and takes the lock; opens the name again when a rename put
// another file under it while the lock was awaited, so the lock held is on
// the file the name leads to. state gets what happened: kOpen with the lock
// had; kMissing; kFailed; and busy (the lock not had within the wait) is told
// by busy.
BookFile OpenLockedBookFile(const std::string& path, BookFile::Mode mode, BookFile::Lock lock,
                            int waitMilliseconds, bool& busy);

// Gives the file at from the name to, replacing what had that name; false
// when the rename fails.
bool RenameFile(const std::string& from, const std::string& to);

// An identity of the machine's current boot (16 bytes), the same for every
// process until the machine starts again; empty when the system does not
// tell. A derived file written without flushes is trusted across a restart
// only after a check, since a power cut may have kept some of its writes and
// lost others.
std::string BootIdentity();

}  // namespace vellumo
