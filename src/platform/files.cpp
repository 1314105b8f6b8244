#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

#include "platform/lock_wait.h"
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
    // O_NONBLOCK kept a FIFO from blocking the open; on a regular file it
    // changes nothing, so it stays.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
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

// Copies what is left to read from one descriptor to the other, one block at
// a time, so that a copy of any size needs the same memory.
bool CopyBlocks(int from, int to) {
  char block[65536];
  for (;;) {
    ssize_t got = read(from, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return got == 0;
    if (!WriteAll(to, std::string_view(block, static_cast<std::size_t>(got)))) return false;
  }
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

// The write(2) of one append: a single call, so that concurrent appends stay
// whole. A call interrupted before it wrote anything is made again. When
// only part of the bytes landed, that part is cut off again, but only while
// the file still ends with it: cutting after another writer's record would
// destroy that record.
int WriteAppendOnce(int fd, std::string_view bytes) {
  ssize_t put;
  do {
    put = write(fd, bytes.data(), bytes.size());
  } while (put < 0 && errno == EINTR);
  if (put == static_cast<ssize_t>(bytes.size())) return 1;
  if (put > 0) {
    off_t end = lseek(fd, 0, SEEK_CUR);
    struct stat status;
    if (end >= put && fstat(fd, &status) == 0 && status.st_size == end) {
      if (ftruncate(fd, end - put) != 0) return 0;
    }
  }
  return 0;
}

// O_NONBLOCK keeps a FIFO without a reader from blocking the open; a regular
// file ignores it.
int OpenForAppending(const std::string& path) {
  if (path.empty()) return -1;
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
}

bool LockFile(int fd, int operation) {
  while (flock(fd, operation) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A name that a rewrite renames a new file onto changes at most once per
// rewrite, and rewrites of one file take turns: a name that changes under
// this many attempts in a row is given up on rather than waited for.
constexpr int kNameAttempts = 100;

// Whether the name still leads to the open file.
bool StillUnderName(int fd, const std::string& path) {
  struct stat opened;
  struct stat named;
  return fstat(fd, &opened) == 0 && stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the name, takes the lock, and checks that the name still leads to
// the file locked; otherwise opens the name again. A descriptor holding the
// lock, or -1.
int OpenLockedUnderName(const std::string& path, int (*opener)(const std::string&), int operation) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int fd = opener(path);
    if (fd < 0) return -1;
    if (LockFile(fd, operation) && StillUnderName(fd, path)) return fd;
    close(fd);
  }
  return -1;
}

// O_NONBLOCK keeps a FIFO from blocking the open; flock does not need the
// file open for writing.
int OpenForLocking(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

bool LargerThan(int fd, long long limit) {
  struct stat status;
  return fstat(fd, &status) == 0 && status.st_size > limit;
}

// Whether a writer that found the file too large goes on to write to it, or
// finds a new file under the name.
enum class Rotation { kStaysHere, kMoved };

// Moves the file aside if it is still under the name and still larger than
// the limit once this process holds the exclusive lock; otherwise another
// writer has just moved it, or the move cannot be made here. Passing from
// the shared to the exclusive lock lets go of the shared one first, so two
// writers doing this at once cannot block each other; hence the second look.
Rotation MoveAsideIfLarge(int fd, const std::string& path, const AppendRotation& rotation) {
  if (!LockFile(fd, LOCK_EX)) return Rotation::kStaysHere;
  if (!StillUnderName(fd, path)) return Rotation::kMoved;
  if (!LargerThan(fd, rotation.sizeLimit)) return Rotation::kStaysHere;
  // Missing or unreadable, the previous file has no lock to take.
  const int previous = OpenLockedUnderName(rotation.previousPath, OpenForLocking, LOCK_EX);
  const bool moved = rename(path.c_str(), rotation.previousPath.c_str()) == 0;
  if (previous >= 0) close(previous);
  return moved ? Rotation::kMoved : Rotation::kStaysHere;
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

WriteFailure FailureOf(int error) {
  // A file size limit (RLIMIT_FSIZE) stops a write as a full disk does.
  return error == ENOSPC || error == EDQUOT || error == EFBIG ? WriteFailure::kNoSpace
                                                             : WriteFailure::kOther;
}

// The temporary names of replacements: the file's own name and six more
// characters, as mkostemp makes them.
constexpr std::string_view kTemporarySuffix = ".XXXXXX";
// A replacement that is still writing its temporary file is never this old;
// one that is, was killed.
constexpr long long kStaleSeconds = 60;

bool IsTemporaryNameOf(std::string_view name, std::string_view fileName) {
  return name.size() == fileName.size() + kTemporarySuffix.size() &&
         name.compare(0, fileName.size(), fileName) == 0 && name[fileName.size()] == '.';
}

// Removes the temporary files of replacements of the target that were left
// behind by runs killed before their rename.
void RemoveStaleTemporaryFiles(const std::string& target) {
  const std::string directory = DirectoryPart(target);
  const std::string_view fileName = std::string_view(target).substr(target.rfind('/') + 1);
  DIR* folder = opendir(directory.c_str());
  if (folder == nullptr) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(folder)) {
    if (!IsTemporaryNameOf(entry->d_name, fileName)) continue;
    const std::string leftover = directory + "/" + entry->d_name;
    struct stat status;
    if (lstat(leftover.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        now - status.st_mtime > kStaleSeconds) {
      unlink(leftover.c_str());
    }
  }
  closedir(folder);
}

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

WriteFailure ReplaceFile(const std::string& path, std::string_view bytes, Durability durability) {
  if (path.empty()) return WriteFailure::kOther;
  std::string target = ReplacementTarget(path);
  RemoveStaleTemporaryFiles(target);
  TemporaryFile temporary(target + std::string(kTemporarySuffix));
  if (!temporary.created()) return FailureOf(errno);
  int fd = temporary.descriptor();
  const bool flushed = durability == Durability::kFlushed;
  if (fchmod(fd, ReplacementMode(target)) != 0 || !WriteAll(fd, bytes) ||
      (flushed && fsync(fd) != 0)) {
    return FailureOf(errno);
  }
  if (!temporary.Close()) return FailureOf(errno);
  if (rename(temporary.path().c_str(), target.c_str()) != 0) return FailureOf(errno);
  temporary.Keep();
  if (flushed) SyncDirectory(DirectoryPart(target));
  return WriteFailure::kNone;
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  return ReplaceFile(path, bytes) == WriteFailure::kNone;
}

WriteFailure ReplaceLockedFile(const std::string& path, std::string_view bytes) {
  if (path.empty()) return WriteFailure::kOther;
  const std::string temporary = path + ".new";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return FailureOf(errno);
  const bool written = WriteAll(fd, bytes);
  const int writeError = errno;
  if (close(fd) != 0 || !written) {
    const WriteFailure failure = FailureOf(written ? errno : writeError);
    unlink(temporary.c_str());
    return failure;
  }
  if (rename(temporary.c_str(), path.c_str()) != 0) {
    const WriteFailure failure = FailureOf(errno);
    unlink(temporary.c_str());
    return failure;
  }
  return WriteFailure::kNone;
}

bool CreateFileOnce(const std::string& path, std::string_view bytes) {
  if (path.empty()) return false;
  if (FileExists(path)) return true;
  TemporaryFile temporary(path + ".XXXXXX");
  if (!temporary.created()) return false;
  int fd = temporary.descriptor();
  if (fchmod(fd, 0600) != 0 || !WriteAll(fd, bytes) || fsync(fd) != 0 || !temporary.Close()) {
    return false;
  }
  // link() never replaces: a file another process put there first stays.
  const bool linked = link(temporary.path().c_str(), path.c_str()) == 0;
  if (linked) SyncDirectory(DirectoryPart(path));
  return linked || errno == EEXIST;
}

bool SyncDirectory(const std::string& directory) {
  const std::string& name = directory.empty() ? std::string(".") : directory;
  int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

int AppendToFile(const std::string& path, std::string_view bytes) {
  int fd = OpenForAppending(path);
  if (fd < 0) return -1;
  int written = WriteAppendOnce(fd, bytes);
  close(fd);
  return written;
}

// Ordinary appends hold a shared lock while they write, so that no line can
// slip into the file while it is being moved aside, and write to the file
// under the name once they hold it: a rewrite of the whole file (an
// erasure) that put a new file in its place is not written past. A file
// moved aside leaves the name free, so the next attempt opens a new file.
int AppendToFile(const std::string& path, std::string_view bytes, const AppendRotation& rotation) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const int fd = OpenLockedUnderName(path, OpenForAppending, LOCK_SH);
    if (fd < 0) return -1;
    if (!LargerThan(fd, rotation.sizeLimit) ||
        MoveAsideIfLarge(fd, path, rotation) == Rotation::kStaysHere) {
      const int written = WriteAppendOnce(fd, bytes);
      close(fd);  // also releases the lock
      return written;
    }
    close(fd);
  }
  return -1;
}

int AppendToReplaceableFile(const std::string& path, std::string_view bytes) {
  const int fd = OpenLockedUnderName(path, OpenForAppending, LOCK_SH);
  if (fd < 0) return -1;
  const int written = WriteAppendOnce(fd, bytes);
  close(fd);  // also releases the lock
  return written;
}

long long ReadableFileSize(const std::string& path) {
  int fd = -1;
  struct stat status;
  if (OpenRegularFile(path, fd, status) != 1) return -1;
  close(fd);
  return status.st_size;
}

FileReader::FileReader(const std::string& path) {
  struct stat status;
  if (OpenRegularFile(path, descriptor_, status) == 1) size_ = status.st_size;
}

FileReader::~FileReader() {
  if (descriptor_ >= 0) close(descriptor_);
}

bool FileReader::ReadAt(long long offset, std::size_t count, std::string& bytes) const {
  bytes.resize(count);
  std::size_t got = 0;
  while (descriptor_ >= 0 && got < count) {
    const ssize_t read = pread(descriptor_, bytes.data() + got, count - got,
                               static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return got == count;
}

bool LinkFile(const std::string& existingPath, const std::string& newPath) {
  return link(existingPath.c_str(), newPath.c_str()) == 0;
}

bool CopyFileContents(const std::string& fromPath, const std::string& toPath) {
  int from = -1;
  struct stat status;
  if (OpenRegularFile(fromPath, from, status) != 1) return false;
  int to = open(toPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool copied = to >= 0 && CopyBlocks(from, to) && fsync(to) == 0;
  if (to >= 0 && close(to) != 0) copied = false;
  close(from);
  return copied;
}

int SnapshotFile(const std::string& path, const std::string& newPath) {
  int from = -1;
  struct stat status;
  if (OpenRegularFile(path, from, status) != 1) return -1;
  TemporaryFile temporary(newPath + ".XXXXXX");
  const int to = temporary.descriptor();
  // A clone either takes the whole file or nothing, so the byte copy after a
  // refused clone starts at the beginning.
  const bool copied = temporary.created() && fchmod(to, status.st_mode & 07777) == 0 &&
                      (ioctl(to, FICLONE, from) == 0 || CopyBlocks(from, to)) && fsync(to) == 0;
  close(from);
  if (!copied || !temporary.Close()) return -1;
  // A second name for the finished copy, then the temporary one goes: link
  // refuses a name that exists. A file system without hard links gets a
  // rename after a look, which a copy finished at the same moment may beat.
  if (link(temporary.path().c_str(), newPath.c_str()) != 0) {
    if (errno == EEXIST) return 0;
    if (FileExists(newPath)) return 0;
    if (rename(temporary.path().c_str(), newPath.c_str()) != 0) return -1;
    temporary.Keep();
  }
  SyncDirectory(DirectoryPart(newPath));
  return 1;
}

bool SyncFileToDisk(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool synced = fsync(fd) == 0;
  close(fd);
  return synced;
}

double AvailableDiskSpace(const std::string& directory) {
  struct statvfs status;
  if (statvfs(directory.empty() ? "." : directory.c_str(), &status) != 0) {
    return (errno == ENOENT || errno == ENOTDIR) ? -1.0 : 0.0;
  }
  return static_cast<double>(status.f_bavail) * static_cast<double>(status.f_frsize);
}

ExclusiveFileLock::ExclusiveFileLock(const std::string& lockPath, int waitMilliseconds) {
  int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // A lock file made by another user may be ours to read only; a shared
  // lock file still serves for flock.
  if (fd < 0 && errno == EACCES) fd = open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  if (LockWithin(fd, LOCK_EX, waitMilliseconds) != 1) {
    close(fd);
    return;
  }
  descriptor_ = fd;
}

ExclusiveFileLock::~ExclusiveFileLock() {
  if (descriptor_ >= 0) close(descriptor_);  // closing the last descriptor releases the lock
}

FileRewriteLock::FileRewriteLock(const std::string& path)
    : descriptor_(OpenLockedUnderName(path, OpenForLocking, LOCK_EX)) {}

FileRewriteLock::~FileRewriteLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

}  // namespace vellumo
