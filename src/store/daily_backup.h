#pragma once
// Dated copies of a book's data file: before the first change of a day, the
// file as it stood is kept beside it under the day's name, and the last few
// such copies are kept. A visitor's spam run or an administrator's slip can
// then be undone from the day before, which the one compaction backup
// (`<title>.bak`, replaced at every deletion) cannot promise.
//
// The name is the data file's title, the day as YYYY-MM-DD, and ".bak":
// family.dat keeps family.2011-06-05.bak. It can never be the compaction
// backup of the same data file (family.bak), and sorts by date. Another
// book's files would have to be named <title>.YYYY-MM-DD.<anything> to meet
// it, which the names the program gives (letters and digits + ".dat") never
// are.
//
// The copy is a copy, not a hard link. A post writes into the data file
// itself, appending in place. A hard link shares the file, so it would take
// the day's first post, and every later one, with it; it would keep the
// day's bytes only if the next change replaced the file by a rename (a
// deletion or a conversion), which no caller can promise. Where
// the file system can clone a file the copy shares its blocks until the data
// file changes (platform SnapshotFile), which is what a link was wanted for.
// A day without changes makes no copy at all.
#include <string>
#include <vector>

#include "support/time_format.h"

namespace vellumo {

struct DailyBackup {
  std::string path;
  std::string day;  // "YYYY-MM-DD"
};

// The path of the day's copy, beside the data file.
std::string DailyBackupPath(const std::string& dataPath, TimeValue day);

// Called before a change to the data file. When today's copy does not exist
// yet, makes it (with the data file's permissions) and removes the oldest
// copies beyond the last `keep`. 1: the copy was made; 0: nothing to do
// (keep is 0 or less, which turns the copies off; there is no data file
// yet; today's copy exists already); -1: the copy could not be made (nothing
// is left behind, and the change may go ahead: a missing copy must not stop
// a visitor's post).
int KeepDailyBackup(const std::string& dataPath, TimeValue today, int keep);

// The data file's dated copies, oldest first.
std::vector<DailyBackup> ListDailyBackups(const std::string& dataPath);

}  // namespace vellumo
