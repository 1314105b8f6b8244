#pragma once
// The settings file reader and writer: single keys read from and written to
// "Vellumo.ini".
//
// Reading: a request asks for about forty-five keys. The file is read once
// and kept in this process as a snapshot, and every later read first checks
// that the file on disk is still the version read (same inode, size and
// times); a changed file is read again. A write by this process drops the
// snapshot, so every read after the program's own write sees that write.
// A snapshot is always one whole version of the file, because writers
// replace the file by a rename.
//
// Writing: each write reads the current file (never the snapshot) and
// replaces it atomically, all under an exclusive lock on the lock file
// path + ".lock", so that requests writing different keys at the same moment
// all land, and no reader ever sees a partial file. The change is on disk
// when the call returns.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data_file.h"

namespace vellumo {

// The key's value (at most 255 characters), or nothing when the file, the
// section or the key is missing. An empty value gives the empty text. Only
// the first section of that name is searched and the first line of the key
// in it wins; names compare without regard to case.
std::optional<std::string> GetIniString(const std::string& path, std::string_view section,
                                        std::string_view key);

// Sets the flag from the key's value: true for "yes", "1" or "true" (any
// case, once ";", spaces, tabs and double quotes are stripped from both
// ends), false for anything else. Returns whether the key was found with a
// non-empty value; the flag is false when it was not.
bool GetIniBool(const std::string& path, std::string_view section, std::string_view key,
                bool& flag);

// Sets the key to the value; an empty value deletes the key, an empty key the
// whole section. False when the path or the section is empty, when the text
// would break the file's structure (see IsWritableIniEntry), or when the file
// could not be written; the file is then as it was.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value);
bool WriteIniInt(const std::string& path, std::string_view section, std::string_view key,
                 int value);

// Whether a value reads back exactly as it is written: it holds no CR, LF or
// NUL (the writer refuses those, they would end its line), no ';' (the
// reader takes the rest of the line for a comment and cuts the value there)
// and does not end in a space (the reader drops spaces at the end of a line).
bool IsStorableIniValue(std::string_view value);

// The longest value that reads back whole under this key: the reader takes
// at most 255 characters of a line, and the writer cuts a longer one there.
std::size_t IniValueRoom(std::string_view key);

// How a flag is written: "True" or "False".
std::string_view IniFlagText(bool flag);

// Several writes made as one: applied in the given order under one lock and
// one replacement of the file, so readers see all of them or none. A write
// that is refused is left out and the others still land; the result is then
// false.
struct IniWrite {
  std::string section;
  std::string key;
  std::string value;
};
bool WriteIniBatch(const std::string& path, const std::vector<IniWrite>& writes);

// The same, telling why the file could not be written: kNoSpace for a full
// disk, kOther for anything else (a refused write, a folder that may not be
// written, a lock file that cannot be locked within the wait).
WriteFailure SaveIniBatch(const std::string& path, const std::vector<IniWrite>& writes);

// Drops every snapshot, so the next read of each file reads it afresh, the
// way a new process would.
void ForgetIniSnapshots();

// While one of these lives, reads of the file use the version it found when
// it was made, without looking at the file again before each key: loading a
// request's forty-odd settings reads one version of the file, for one stat.
// A write of this process still drops the snapshot.
class IniReadingScope {
 public:
  explicit IniReadingScope(const std::string& path);
  ~IniReadingScope();
  IniReadingScope(const IniReadingScope&) = delete;
  IniReadingScope& operator=(const IniReadingScope&) = delete;
};

}  // namespace vellumo
