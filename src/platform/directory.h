#pragma once
// Listing a folder, deleting files in it and making one: what the purge of
// old mail body files and the post ledger's folder need from the file
// system.
#include <string>
#include <vector>

namespace vellumo {

// The names of the entries in the directory, "." and ".." left out, in the
// order the file system gives them. An empty directory means the current
// one. False when the directory cannot be read.
bool ListDirectory(const std::string& directory, std::vector<std::string>& names);

// Removes the file at the path. A directory is never removed: false then, as
// for a file that cannot be removed.
bool DeleteFile(const std::string& path);

// Makes a directory that only this user may enter (mode 0700). 1: made
// here; 0: a directory was there already; -1: there is none and it cannot
// be made.
int MakePrivateDirectory(const std::string& path);

}  // namespace vellumo
