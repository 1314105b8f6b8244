#pragma once
// A book's data file, held under a lock of the operating system for as long
// as one of these lives. Every reader and writer of a data file goes through
// it, with one protocol: a shared lock to count, read or append, an
// exclusive lock to rewrite (a deletion with its compaction, a conversion,
// setting a torn tail aside). The kernel lets go of a lock when its process
// ends however it ends, so no crash, kill or full disk can leave a book
// locked.
//
// A rewrite puts a new file under the name by a rename. Whoever waited for
// the lock on the old file then finds that the name leads elsewhere, lets
// the old file go and opens the name again: a lock held is always on the file
// now under the name.
//
// No wait is unbounded: a lock that is not had within the wait given leaves
// the object busy, and the caller answers "try again".
#include <string>
#include <string_view>

namespace vellumo {

// How long a request waits for any lock before it gives up: long enough to
// ride out another request's rewrite of a large book, short enough that
// nobody is kept hanging.
constexpr int kLockWaitMilliseconds = 5000;

// Why a write did not land. A full disk is told apart because the
// administrator can do something about it and the pages say so.
enum class WriteFailure { kNone, kNoSpace, kOther };

class LockedDataFile {
 public:
  enum class Mode {
    kRead,       // shared, read-only: counting and reading
    kAppend,     // shared, created when missing: appending
    kRewrite,    // exclusive, read and write: rewriting, cutting a torn tail
  };
  enum class State {
    kLocked,   // open and locked
    kMissing,  // no file under the name (never for kAppend)
    kBusy,     // the lock was not had within the wait
    kFailed,   // the file cannot be opened (no permission, a folder, no folder)
  };

  LockedDataFile(const std::string& path, Mode mode, int waitMilliseconds = kLockWaitMilliseconds);
  ~LockedDataFile();
  LockedDataFile(const LockedDataFile&) = delete;
  LockedDataFile& operator=(const LockedDataFile&) = delete;

  State state() const { return state_; }
  bool locked() const { return state_ == State::kLocked; }

  // The file's size now; -1 when it is not open.
  long long Size() const;

  // Reads size bytes at offset into buffer; bytes past the end of the file
  // read as NUL. False when the read fails.
  bool ReadAt(long long offset, char* buffer, std::size_t size) const;

  // Appends the bytes in one write(2) (opened for appending, so concurrent
  // appends never interleave), and puts them on the disk before returning.
  // A write that lands only in part is cut off again while the file still
  // ends with it. endOffset gets the offset just past the bytes written.
  WriteFailure Append(std::string_view bytes, long long& endOffset);

  // Cuts the file to size bytes and puts that on the disk (kRewrite only).
  bool Truncate(long long size) const;

 private:
  int descriptor_ = -1;
  State state_ = State::kFailed;
};

}  // namespace vellumo
