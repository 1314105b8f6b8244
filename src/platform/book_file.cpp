#include "platform/book_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "platform/lock_wait.h"

namespace vellumo {
namespace {

// A name that changes this often in a row while a lock is taken is given up
// on: rewrites of one book take turns, and each moves the name once.
constexpr int kNameAttempts = 100;
// The block of one copy_file_range call, and of the read and write that
// stand in for it where the kernel refuses it.
constexpr std::size_t kCopyBlock = 1 << 20;
constexpr const char* kBootIdentityPath = "/proc/sys/kernel/random/boot_id";
constexpr std::size_t kBootIdentityText = 36;  // a UUID with its dashes

int OpenFlags(BookFile::Mode mode) {
  switch (mode) {
    case BookFile::Mode::kRead:
      return O_RDONLY;
    case BookFile::Mode::kUpdate:
      return O_RDWR;
    case BookFile::Mode::kCreate:
      return O_RDWR | O_CREAT;
    case BookFile::Mode::kAppend:
      return O_RDWR | O_CREAT | O_APPEND;
    case BookFile::Mode::kFresh:
      return O_RDWR | O_CREAT | O_TRUNC;
  }
  return O_RDONLY;
}

// A file size limit (RLIMIT_FSIZE) stops a write as a full disk does, and
// the owner can do the same about it.
WriteFailure FailureOf(int error) {
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteFailure::kNoSpace
                                                             : WriteFailure::kOther;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

BookFile::BookFile(const std::string& path, Mode mode) {
  // O_NONBLOCK keeps a FIFO put in the file's place from blocking the open;
  // on a regular file it changes nothing.
  const int fd = ::open(path.c_str(), OpenFlags(mode) | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    const bool creating = mode != Mode::kRead && mode != Mode::kUpdate;
    state_ = (errno == ENOENT || errno == ENOTDIR) && !creating ? State::kMissing : State::kFailed;
    return;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    state_ = State::kFailed;
    return;
  }
  descriptor_ = fd;
  state_ = State::kOpen;
}

BookFile::~BookFile() {
  if (descriptor_ >= 0) close(descriptor_);  // also lets go of any lock
}

BookFile::BookFile(BookFile&& other) noexcept
    : descriptor_(other.descriptor_), state_(other.state_) {
  other.descriptor_ = -1;
  other.state_ = State::kFailed;
}

BookFile& BookFile::operator=(BookFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) close(descriptor_);
    descriptor_ = other.descriptor_;
    state_ = other.state_;
    other.descriptor_ = -1;
    other.state_ = State::kFailed;
  }
  return *this;
}

int BookFile::TakeLock(Lock lock, int waitMilliseconds) {
  if (descriptor_ < 0) return -1;
  return LockWithin(descriptor_, lock == Lock::kShared ? LOCK_SH : LOCK_EX, waitMilliseconds);
}

void BookFile::ReleaseLock() {
  if (descriptor_ >= 0) flock(descriptor_, LOCK_UN);
}

bool BookFile::IsUnder(const std::string& path) const {
  struct stat opened;
  struct stat named;
  return descriptor_ >= 0 && fstat(descriptor_, &opened) == 0 &&
         stat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
         opened.st_ino == named.st_ino;
}

long long BookFile::Size() const {
  struct stat status;
  if (descriptor_ < 0 || fstat(descriptor_, &status) != 0) return -1;
  return status.st_size;
}

long long BookFile::ReadAt(long long offset, char* buffer, std::size_t size) const {
  if (descriptor_ < 0 || offset < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(descriptor_, buffer + done, size - done,
                              static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

bool BookFile::ReadInto(long long offset, std::size_t size, std::string& bytes) const {
  bytes.resize(size);
  const long long got = ReadAt(offset, bytes.data(), size);
  if (got < 0) {
    bytes.clear();
    return false;
  }
  bytes.resize(static_cast<std::size_t>(got));
  return true;
}

WriteFailure BookFile::WriteAt(long long offset, std::string_view bytes) const {
  if (descriptor_ < 0 || offset < 0) return WriteFailure::kOther;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = pwrite(descriptor_, bytes.data() + done, bytes.size() - done,
                               static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return FailureOf(put < 0 ? errno : ENOSPC);
    done += static_cast<std::size_t>(put);
  }
  return WriteFailure::kNone;
}

WriteFailure BookFile::Append(std::string_view bytes, long long& end) const {
  const long long before = Size();
  if (before < 0) return WriteFailure::kOther;
  ssize_t put;
  do {
    put = write(descriptor_, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  const int error = errno;
  if (put == static_cast<ssize_t>(bytes.size())) {
    end = before + put;
    return WriteFailure::kNone;
  }
  // The callers hold the file's exclusive lock (or own a temporary file), so
  // whatever landed is theirs to cut off again.
  if (put > 0) static_cast<void>(ftruncate(descriptor_, static_cast<off_t>(before)));
  return FailureOf(put < 0 ? error : ENOSPC);
}

WriteFailure BookFile::AppendCopy(const BookFile& source, long long offset,
                                  long long length) const {
  const long long before = Size();
  if (before < 0 || source.descriptor_ < 0) return WriteFailure::kOther;
  off_t from = static_cast<off_t>(offset);
  off_t to = static_cast<off_t>(before);
  long long left = length;
  WriteFailure failure = WriteFailure::kNone;
  std::string block;
  while (left > 0 && failure == WriteFailure::kNone) {
    const std::size_t piece = static_cast<std::size_t>(std::min<long long>(left, kCopyBlock));
    ssize_t copied = copy_file_range(source.descriptor_, &from, descriptor_, &to, piece, 0);
    if (copied < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                       errno == EOPNOTSUPP || errno == EBADF)) {
      // Another file system, or a kernel without the call: read and write.
      if (!source.ReadInto(from, piece, block) || block.empty()) {
        failure = WriteFailure::kOther;
        break;
      }
      failure = WriteAt(to, block);
      copied = static_cast<ssize_t>(block.size());
      if (failure != WriteFailure::kNone) break;
      from += copied;
      to += copied;
    } else if (copied < 0 && errno == EINTR) {
      continue;
    } else if (copied <= 0) {
      failure = copied < 0 ? FailureOf(errno) : WriteFailure::kOther;
      break;
    }
    left -= copied;
  }
  if (failure != WriteFailure::kNone) static_cast<void>(Truncate(before));
  return failure;
}

bool BookFile::Truncate(long long size) const {
  return descriptor_ >= 0 && ftruncate(descriptor_, static_cast<off_t>(size)) == 0;
}

bool BookFile::Flush() const { return descriptor_ >= 0 && fdatasync(descriptor_) == 0; }

BookFile OpenLockedBookFile(const std::string& path, BookFile::Mode mode, BookFile::Lock lock,
                            int waitMilliseconds, bool& busy) {
  busy = false;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    BookFile file(path, mode);
    if (!file.open()) return file;
    const int got = file.TakeLock(lock, waitMilliseconds);
    if (got == 1 && file.IsUnder(path)) return file;
    if (got != 1) {
      busy = got == 0;
      return BookFile();
    }
    // A rewrite put another file under the name meanwhile: that one is the
    // book's now.
  }
  busy = true;
  return BookFile();
}

bool RenameFile(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0;
}

// The kernel's boot identity is a UUID in text; its 32 hex digits become
// the 16 bytes. It never changes while the machine runs, so it is read once
// per process.
std::string BootIdentity() {
  static const std::string identity = [] {
    std::string bytes;
    const int fd = ::open(kBootIdentityPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return bytes;
    std::array<char, 64> text{};
    const ssize_t got = read(fd, text.data(), text.size());
    close(fd);
    if (got < static_cast<ssize_t>(kBootIdentityText)) return bytes;
    int high = -1;
    for (std::size_t n = 0; n < kBootIdentityText; ++n) {
      const int value = HexValue(text[n]);
      if (value < 0) continue;
      if (high < 0) {
        high = value;
      } else {
        bytes.push_back(static_cast<char>(high * 16 + value));
        high = -1;
      }
    }
    if (bytes.size() != 16) bytes.clear();
    return bytes;
  }();
  return identity;
}

}  // namespace vellumo
