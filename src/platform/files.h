#pragma once
// File services shared by the whole program. Everything that needs a POSIX
// call about files lives here, so the rest of the program speaks only of
// paths, bytes and results.
//
// Opening for reading waits only for failures that waiting can cure (a full
// descriptor table, an interrupted call, a busy file): up to 500 attempts
// 100 ms apart. A missing file, a file we may not read, a directory or any
// other thing that is not a regular file counts as not found at once, so a
// request never hangs on a settings or list file it cannot use.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace vellumo {

// Whether something other than a directory exists at the path.
bool FileExists(const std::string& path);
// The file's size in bytes, or -1 when there is no file at the path.
long long FileSize(const std::string& path);

// What identifies one version of a file: a file replaced by a rename gets a
// new inode, one edited in place a new modification time or size.
struct FileStamp {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = 0;
  long long modifiedNanoseconds = 0;
  long long changedNanoseconds = 0;

  bool operator==(const FileStamp& other) const;
  bool operator!=(const FileStamp& other) const { return !(*this == other); }
};

// The stamp of the file now at the path; false when there is none.
bool StampFile(const std::string& path, FileStamp& stamp);

// The whole of one version of a file, with the stamp of that version.
struct FileContent {
  std::string bytes;
  FileStamp stamp;
};

// Reads a whole regular file with the retry rule above.
// 1: read; 0: no such file; -1: there is something, but it cannot be read.
int ReadFileContent(const std::string& path, FileContent& content);

struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for reading in binary mode with the retry rule above;
// empty when it cannot be opened.
FileHandle OpenFileForReading(const std::string& path);

// Replaces the file at the path with the bytes so that no reader ever sees a
// partial file: the bytes go into a temporary file beside it, reach the disk,
// and are renamed over the old file; the directory is then flushed too. The
// new file keeps the old one's permissions. A path that is a symbolic link
// replaces the file it points to, so a linked settings file stays linked.
// On failure the old file is untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Adds the bytes to the end of the file, creating it when missing, in one
// write(2) on a descriptor opened with O_APPEND. The kernel places each such
// write at the end of the file as it stands at that moment, so the lines and
// records that concurrent requests append land whole, one after the other,
// never with their bytes interleaved. Only a write cut short (a full disk) is
// continued with a second write, so that no byte is dropped silently. False
// when the file cannot be opened or not every byte reached it.
bool AppendToFile(const std::string& path, std::string_view bytes);

// Holds an exclusive lock on a lock file (created when missing) for as long
// as it lives; waits for other holders. Processes that lock the same lock
// file take turns. The lock file itself is never removed: removing it would
// let two processes lock two different files of the same name.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const std::string& lockPath);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // False when the lock file could not be opened or locked.
  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

}  // namespace vellumo
