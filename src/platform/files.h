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

#include "platform/data_file.h"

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
// Temporary files of the same file that a killed run left behind, older than
// a minute, are removed first.
//
// Durability::kWriteBack leaves out both flushes, for a file whose loss in a
// power cut costs nothing that matters (the post ledger, which only
// remembers the last day's forms and signers): readers still never see it
// partly written, and the system writes it out in its own time.
enum class Durability { kFlushed, kWriteBack };
WriteFailure ReplaceFile(const std::string& path, std::string_view bytes,
                         Durability durability = Durability::kFlushed);
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

// Replaces a small file that every writer changes only under one lock the
// caller holds: the bytes go into "<path>.new" (made for this user alone,
// or emptied when a killed run left it), which is renamed over the file.
// Readers never see the file partly written. Nothing is flushed to disk, and
// no other temporary file is looked for: the cost stays that of the file
// however many files share its folder.
WriteFailure ReplaceLockedFile(const std::string& path, std::string_view bytes);

// Creates the file with the bytes, readable and writable by this user only,
// unless a file is already at the path: it is written whole under a
// temporary name and then linked to the path, so that no reader ever finds
// it partly written and of two processes creating it at once exactly one
// wins. True when the file exists afterwards (made here or found).
bool CreateFileOnce(const std::string& path, std::string_view bytes);

// Appending. The bytes go to the end of the file in one write(2) on a file
// opened for appending (created when missing), so that the writes of
// concurrent requests never interleave: each record or line lands whole.
// A write that reaches the file only in part (a full disk) is cut off again
// while the file still ends with it, so a data file keeps whole records.
// 1: written whole; 0: opened, but the bytes did not all land; -1: the file
// could not be opened (a directory, a missing folder, no permission). A FIFO
// at the path without a reader fails at once instead of waiting.
int AppendToFile(const std::string& path, std::string_view bytes);

// A file that moves aside once it has grown past a size: when it holds more
// than sizeLimit bytes, it is renamed to previousPath (replacing the file
// there) and the bytes start a new file under the name. What this relies on:
// writers hold a shared lock on the file while they append, and write only
// to the file that the name leads to once they hold it. The writer that
// moves the file takes the lock exclusively, after which it looks again at
// the name and the size: a writer that finds the name leading elsewhere
// knows the file has just been moved by another and writes to the new one.
// So the file moves once however many writers find it too large, no line is
// written to it after it moved, and the lines written meanwhile all land in
// the new file, whole (which of them comes first there is not fixed). The
// mover also takes the file under previousPath exclusively before renaming
// onto it, so a rewrite of that file (an erasure, which renames its new
// version onto the name under the same lock) never puts its version over a
// file just moved there. When the rename fails (a folder under
// previousPath), the bytes are appended where they are: nothing is lost.
struct AppendRotation {
  long long sizeLimit = 0;
  std::string previousPath;
};
int AppendToFile(const std::string& path, std::string_view bytes, const AppendRotation& rotation);

// Appending to a file that a rewrite may replace by a rename (a book's data
// file), as AppendToFile does, with two more guarantees. The bytes are
// written under a shared lock on the file, so they wait while a rewrite
// holds its FileRewriteLock. And they are written only to the file that the
// name leads to once the lock is held: a file that a rewrite has meanwhile
// renamed away is let go and the name opened again. So the bytes land
// either before a rewrite reads the file, or in the file that replaced it;
// never in the old file alone, which survives only as the backup.
// Results as for AppendToFile; -1 also when the name keeps leading to
// another file after many attempts.
int AppendToReplaceableFile(const std::string& path, std::string_view bytes);

// The size of a regular file that can be opened for reading, taken from the
// open file without reading it; -1 when there is none or it cannot be read.
long long ReadableFileSize(const std::string& path);

// A regular file opened for reading pieces of it at given offsets, for a
// lookup that reads a few records of a large sorted file. The file stays
// the one opened even when another is renamed over its name meanwhile.
class FileReader {
 public:
  explicit FileReader(const std::string& path);
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // False when the path named no regular file that could be read.
  bool opened() const { return descriptor_ >= 0; }
  // The file's size when it was opened.
  long long size() const { return size_; }
  // Exactly count bytes from offset into bytes; false when fewer were there
  // or the read failed.
  bool ReadAt(long long offset, std::size_t count, std::string& bytes) const;

 private:
  int descriptor_ = -1;
  long long size_ = 0;
};

// A second name for an existing file (a hard link); false when the file
// system refuses it.
bool LinkFile(const std::string& existingPath, const std::string& newPath);

// Copies the bytes of one file into another (replacing it) a block at a time
// and flushes the copy to disk; false when anything fails.
bool CopyFileContents(const std::string& fromPath, const std::string& toPath);

// Keeps a copy of the file as it is now under newPath, with the file's
// permissions. The copy is written under a temporary name beside newPath,
// flushed to disk, and only then given newPath, and never over a file that
// already has that name: newPath never names a partial copy, and of two
// processes copying at once the first to finish keeps its copy. Where the
// file system can clone a file (btrfs, XFS), the copy shares the file's
// blocks until one of them changes, so it costs no space until then; the
// blocks are copied otherwise. 1: copied; 0: newPath exists already, nothing
// done; -1: failed, nothing left behind.
int SnapshotFile(const std::string& path, const std::string& newPath);

// Flushes the file's bytes to disk; false when the file cannot be opened or
// flushed.
bool SyncFileToDisk(const std::string& path);

// A rename or a new link reaches the disk only when the directory holding it
// does. An empty directory means the current one. Not every file system can
// flush a directory; callers treat a failure as harmless.
bool SyncDirectory(const std::string& directory);

// The bytes of disk space that this process may use in the directory (an
// empty directory means the current one): -1 when there is no such
// directory, 0 when the system cannot tell.
double AvailableDiskSpace(const std::string& directory);

// Holds an exclusive lock on a lock file (created when missing) for as long
// as it lives; waits for other holders, at most waitMilliseconds. Processes
// that lock the same lock file take turns. The lock file itself is never
// removed: removing it would let two processes lock two different files of
// the same name.
class ExclusiveFileLock {
 public:
  explicit ExclusiveFileLock(const std::string& lockPath,
                             int waitMilliseconds = kLockWaitMilliseconds);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

  // False when the lock file could not be opened or locked.
  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

// Held by a rewrite of a file (reading it, writing a new file and renaming
// that over it) from before it reads the file until the new file has the
// name: an exclusive lock on the file now under the name, which keeps the
// appends of AppendToReplaceableFile out meanwhile. The file is not
// created; a missing or unreadable file is simply not locked, and the
// rewrite then fails on its own opening of it. The holder must be the only
// process that renames files onto the name.
class FileRewriteLock {
 public:
  explicit FileRewriteLock(const std::string& path);
  ~FileRewriteLock();
  FileRewriteLock(const FileRewriteLock&) = delete;
  FileRewriteLock& operator=(const FileRewriteLock&) = delete;

  bool held() const { return descriptor_ >= 0; }

 private:
  int descriptor_ = -1;
};

}  // namespace vellumo
