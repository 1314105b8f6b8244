#include "platform/data_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/lock_wait.h"
#include "platform/process.h"

namespace vellumo {
namespace {

// A lock is asked for again at these intervals while another holder has it:
// short at first, since most holders are gone within a millisecond, then no
// busier than a few times a second.
constexpr int kFirstRetryMilliseconds = 1;
constexpr int kLongestRetryMilliseconds = 50;
// A name that changes this often in a row while a lock is taken is given up
// on: rewrites of one book take turns, and each moves the name once.
constexpr int kNameAttempts = 100;

int OpenFlags(LockedDataFile::Mode mode) {
  switch (mode) {
    case LockedDataFile::Mode::kRead:
      return O_RDONLY;
    case LockedDataFile::Mode::kAppend:
      return O_RDWR | O_APPEND | O_CREAT;
    case LockedDataFile::Mode::kRewrite:
      return O_RDWR;
  }
  return O_RDONLY;
}

bool NameLeadsTo(const struct stat& opened, const std::string& path) {
  struct stat named;
  return stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

WriteFailure FailureOf(int error) {
  // A file size limit (RLIMIT_FSIZE) stops a write as a full disk does.
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteFailure::kNoSpace
                                                             : WriteFailure::kOther;
}

}  // namespace

int LockWithin(int fd, int operation, int waitMilliseconds) {
  int pause = kFirstRetryMilliseconds;
  int waited = 0;
  for (;;) {
    if (flock(fd, operation | LOCK_NB) == 0) return 1;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return -1;
    if (waited >= waitMilliseconds) return 0;
    SleepMilliseconds(pause);
    waited += pause;
    pause = std::min(pause * 2, kLongestRetryMilliseconds);
  }
}

LockedDataFile::LockedDataFile(const std::string& path, Mode mode, int waitMilliseconds) {
  const int operation = mode == Mode::kRewrite ? LOCK_EX : LOCK_SH;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    // O_NONBLOCK keeps a FIFO put in the file's place from blocking the
    // open; on a regular file it changes nothing (an append is still one
    // whole write), so it stays.
    const int fd = open(path.c_str(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
      state_ = (errno == ENOENT || errno == ENOTDIR) && mode != Mode::kAppend ? State::kMissing
                                                                              : State::kFailed;
      return;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
      close(fd);
      state_ = State::kFailed;
      return;
    }
    const int got = LockWithin(fd, operation, waitMilliseconds);
    if (got == 1 && NameLeadsTo(status, path)) {
      descriptor_ = fd;
      state_ = State::kLocked;
      return;
    }
    close(fd);
    if (got != 1) {
      state_ = got == 0 ? State::kBusy : State::kFailed;
      return;
    }
    // A rewrite has put another file under the name meanwhile: that one is
    // the book now.
  }
  state_ = State::kBusy;
}

LockedDataFile::~LockedDataFile() {
  if (descriptor_ >= 0) close(descriptor_);  // also lets go of the lock
}

long long LockedDataFile::Size() const {
  struct stat status;
  if (descriptor_ < 0 || fstat(descriptor_, &status) != 0) return -1;
  return status.st_size;
}

bool LockedDataFile::ReadAt(long long offset, char* buffer, std::size_t size) const {
  if (descriptor_ < 0 || offset < 0) return false;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor_, buffer + done, size - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  std::memset(buffer + done, 0, size - done);
  return true;
}

WriteFailure LockedDataFile::Append(std::string_view bytes, long long& endOffset) {
  if (descriptor_ < 0) return WriteFailure::kOther;
  ssize_t put;
  do {
    put = write(descriptor_, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  const int error = errno;
  const off_t end = lseek(descriptor_, 0, SEEK_CUR);
  if (put == static_cast<ssize_t>(bytes.size())) {
    endOffset = end;
    return fdatasync(descriptor_) == 0 ? WriteFailure::kNone : FailureOf(errno);
  }
  // Only part landed (a full disk): cut it off again, but only while the
  // file still ends with it, since cutting after another writer's record
  // would destroy that record.
  if (put > 0 && end >= put) {
    struct stat status;
    if (fstat(descriptor_, &status) == 0 && status.st_size == end) {
      static_cast<void>(ftruncate(descriptor_, end - put));
    }
    return WriteFailure::kNoSpace;
  }
  return FailureOf(put < 0 ? error : ENOSPC);
}

bool LockedDataFile::Truncate(long long size) const {
  return descriptor_ >= 0 && ftruncate(descriptor_, static_cast<off_t>(size)) == 0 &&
         fdatasync(descriptor_) == 0;
}

}  // namespace vellumo
