#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/process.h"

namespace vellumo {
namespace {

constexpr int kOpenAttempts = 501;  // the first attempt and 500 more
constexpr int kOpenRetryMilliseconds = 100;

// Failures of open() that go away by themselves: an interrupted call, a file
// briefly in use, a descriptor table that is full for the moment.
constexpr std::array<int, 6> kPassingOpenFailures = {EINTR, EAGAIN, EBUSY, ENFILE, EMFILE, ETXTBSY};

bool IsPassingOpenFailure(int error) {
  return std::find(kPassingOpenFailures.begin(), kPassingOpenFailures.end(), error) !=
         kPassingOpenFailures.end();
}

long long Nanoseconds(const timespec& time) {
  return static_cast<long long>(time.tv_sec) * 1000000000LL + time.tv_nsec;
}

FileStamp StampOf(const struct stat& status) {
  FileStamp stamp;
  stamp.device = status.st_dev;
  stamp.inode = status.st_ino;
  stamp.size = status.st_size;
  stamp.modifiedNanoseconds = Nanoseconds(status.st_mtim);
  stamp.changedNanoseconds = Nanoseconds(status.st_ctim);
  return stamp;
}

// Opens a regular file read-only. O_NONBLOCK keeps a FIFO put in a file's
// place from blocking the open; it is cleared again for the regular file.
// 1: opened; 0: no such file; -1: cannot be read.
int OpenRegularFile(const std::string& path, int& descriptor, struct stat& status) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) SleepMilliseconds(kOpenRetryMilliseconds);
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      if (IsPassingOpenFailure(errno)) continue;
      return (errno == ENOENT || errno == ENOTDIR) ? 0 : -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
      close(fd);
      return -1;
    }
    descriptor = fd;
    return 1;
  }
  return -1;
}

bool ReadAll(int fd, std::string& bytes) {
  char block[65536];
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    bytes.append(block, static_cast<std::size_t>(got));
  }
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

std::string DirectoryPart(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a replacement must land on: the path itself, or the file that a
// symbolic link at the path points to.
std::string ReplacementTarget(const std::string& path) {
  struct stat status;
  if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
  char* resolved = realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target(resolved);
  std::free(resolved);
  return target;
}

// The permissions of the file being replaced, or those a newly created file
// would get under the process's umask.
mode_t ReplacementMode(const std::string& target) {
  struct stat status;
  if (stat(target.c_str(), &status) == 0) return status.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// A rename only reaches the disk when the directory holding it does. Not
// every file system can flush a directory; the replacement has happened by
// then either way, so a failure here is not reported.
void SyncDirectory(const std::string& directory) {
  int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Removes the temporary file of a replacement unless the replacement went
// through, whichever way the replacement ends.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
    descriptor_ = mkostemp(path_.data(), O_CLOEXEC);
    created_ = descriptor_ >= 0;
  }
  ~TemporaryFile() {
    if (descriptor_ >= 0) close(descriptor_);
    if (created_ && !kept_) unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  bool created() const { return created_; }
  int descriptor() const { return descriptor_; }
  const std::string& path() const { return path_; }
  // Closing can report a write that failed late, so its result counts.
  bool Close() {
    int fd = descriptor_;
    descriptor_ = -1;
    return close(fd) == 0;
  }
  void Keep() { kept_ = true; }

 private:
  std::string path_;
  int descriptor_ = -1;
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace

bool FileStamp::operator==(const FileStamp& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modifiedNanoseconds == other.modifiedNanoseconds &&
         changedNanoseconds == other.changedNanoseconds;
}

bool FileExists(const std::string& path) {
  struct stat status;
  return stat(path.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

long long FileSize(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  return status.st_size;
}

bool StampFile(const std::string& path, FileStamp& stamp) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return false;
  stamp = StampOf(status);
  return true;
}

int ReadFileContent(const std::string& path, FileContent& content) {
  int fd = -1;
  struct stat status;
  int opened = OpenRegularFile(path, fd, status);
  if (opened != 1) return opened;
  // The stamp is taken before reading: should the file change in place
  // meanwhile, its new stamp differs and the next reader reads it again.
  content.stamp = StampOf(status);
  content.bytes.clear();
  content.bytes.reserve(static_cast<std::size_t>(std::max<off_t>(status.st_size, 0)));
  bool read = ReadAll(fd, content.bytes);
  close(fd);
  return read ? 1 : -1;
}

void FileCloser::operator()(std::FILE* file) const {
  if (file != nullptr) std::fclose(file);
}

FileHandle OpenFileForReading(const std::string& path) {
  int fd = -1;
  struct stat status;
  if (OpenRegularFile(path, fd, status) != 1) return FileHandle();
  std::FILE* file = fdopen(fd, "rb");
  if (file == nullptr) close(fd);
  return FileHandle(file);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string target = ReplacementTarget(path);
  TemporaryFile temporary(target + ".XXXXXX");
  if (!temporary.created()) return false;
  int fd = temporary.descriptor();
  if (fchmod(fd, ReplacementMode(target)) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0) {
    return false;
  }
  if (!temporary.Close() || rename(temporary.path().c_str(), target.c_str()) != 0) return false;
  temporary.Keep();
  SyncDirectory(DirectoryPart(target));
  return true;
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool written = WriteAll(fd, bytes);
  bool closed = close(fd) == 0;
  return written && closed;
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made by another user may be ours to read only; a shared
  // lock file still serves for flock.
  if (fd < 0 && errno == EACCES) fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) {
      close(fd);
      return;
    }
  }
  descriptor_ = fd;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (descriptor_ >= 0) close(descriptor_);  // closing the last descriptor releases the lock
}

}  // namespace vellumo
