/*
 * Lists, deletes and makes directories through the POSIX calls opendir/readdir, unlink and mkdir,
 * answering in plain results instead of errno.
 */
#include "platform/directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <memory>

namespace vellumo {
namespace {

// With this deleter, closedir runs on every way out of ListDirectory once opendir has succeeded.
struct DirectoryCloser {
  void operator()(DIR* directory) const { closedir(directory); }
};

}  // namespace

bool ListDirectory(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, DirectoryCloser> listing(opendir(directory.empty() ? "." : directory.c_str()));
  if (!listing) return false;
  while (const dirent* entry = readdir(listing.get())) {
    const std::string name = entry->d_name;
    // readdir also gives "." and "..", which name the folder itself and its parent.
    if (name != "." && name != "..") names.push_back(name);
  }
  return true;
}

// unlink(2) refuses directories, where remove(3) would take an empty one.
bool DeleteFile(const std::string& path) { return !path.empty() && unlink(path.c_str()) == 0; }

int MakePrivateDirectory(const std::string& path) {
  if (path.empty()) return -1;
  if (mkdir(path.c_str(), 0700) == 0) return 1;
  struct stat status;
  // EEXIST alone could mean a regular file under the name; stat (which follows a symbolic link)
  // then makes that -1.
  return errno == EEXIST && stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) ? 0 : -1;
}

}  // namespace vellumo
