/*
 * Makes and prunes the dated copies kept beside a data file. KeepDailyBackup builds today's name
 * with DailyBackupPath and snapshots the file only when that name is still free. It then asks
 * ListDailyBackups for every copy, oldest first, and cuts the list back to the number kept.
 * ListDailyBackups knows a copy only by the shape of its file name.
 */
#include "store/daily_backup.h"

#include <algorithm>

#include "platform/directory.h"
#include "platform/files.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kBackupExtension = ".bak";
constexpr std::size_t kDayLength = 10;  // YYYY-MM-DD

// The data path with its file name cut off the end, so the prefix keeps everything before the
// name, separator included.
std::string DirectoryPrefix(const std::string& dataPath) {
  return dataPath.substr(0, dataPath.size() - FileNameOf(dataPath).size());
}

// "2011-06-05": four digits, '-', two digits, '-', two digits.
bool IsDay(std::string_view text) {
  // Only the shape is checked, not whether the month or the day exists.
  if (text.size() != kDayLength) return false;
  for (std::size_t n = 0; n < text.size(); ++n) {
    const bool dash = n == 4 || n == 7;
    if (dash ? text[n] != '-' : !IsDigitAscii(text[n])) return false;
  }
  return true;
}

// The day of a dated copy's file name, or nothing when the name is not one.
std::string_view DayOfName(std::string_view name, std::string_view title) {
  // For title "family" a copy's name is 6 + 1 + 10 + 4 = 21 bytes, "family.2011-06-05.bak"; any
  // other length is ruled out before the pieces are compared.
  const std::size_t length = title.size() + 1 + kDayLength + kBackupExtension.size();
  if (name.size() != length || name.substr(0, title.size()) != title || name[title.size()] != '.' ||
      name.substr(length - kBackupExtension.size()) != kBackupExtension) {
    return {};
  }
  const std::string_view day = name.substr(title.size() + 1, kDayLength);
  return IsDay(day) ? day : std::string_view();
}

}  // namespace

std::string DailyBackupPath(const std::string& dataPath, TimeValue day) {
  return DirectoryPrefix(dataPath) + std::string(FileTitleOf(dataPath)) + "." +
         FormatTime("Y-m-d", day) + std::string(kBackupExtension);
}

int KeepDailyBackup(const std::string& dataPath, TimeValue today, int keep) {
  if (keep <= 0 || !FileExists(dataPath)) return 0;
  const std::string todaysPath = DailyBackupPath(dataPath, today);
  if (FileExists(todaysPath)) return 0;
  const int made = SnapshotFile(dataPath, todaysPath);
  if (made != 1) return made;
  std::vector<DailyBackup> copies = ListDailyBackups(dataPath);
  const std::size_t kept = static_cast<std::size_t>(keep);
  // The new copy is among those listed, so with keep 3 and five copies n runs over 0 and 1 and the
  // two oldest go.
  for (std::size_t n = 0; n + kept < copies.size(); ++n) DeleteFile(copies[n].path);
  return 1;
}

std::vector<DailyBackup> ListDailyBackups(const std::string& dataPath) {
  const std::string directory = DirectoryPrefix(dataPath);
  const std::string_view title = FileTitleOf(dataPath);
  std::vector<std::string> names;
  std::vector<DailyBackup> copies;
  if (!ListDirectory(directory, names)) return copies;
  for (const std::string& name : names) {
    const std::string_view day = DayOfName(name, title);
    if (!day.empty()) copies.push_back({directory + name, std::string(day)});
  }
  // YYYY-MM-DD strings compare in date order as plain text.
  std::sort(copies.begin(), copies.end(),
            [](const DailyBackup& a, const DailyBackup& b) { return a.day < b.day; });
  return copies;
}

}  // namespace vellumo
