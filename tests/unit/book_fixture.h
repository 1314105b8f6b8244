#pragma once
// Books of the current format for the store's tests: entries told apart by
// their name, and the files of a book in a scratch directory.
#include <string>
#include <string_view>
#include <vector>

#include "scratch_dir.h"
#include "store/book_paths.h"
#include "store/current_book.h"
#include "store/entry.h"
#include "support/time_format.h"

namespace vellumo {

// 5 June 2011 14:03:09 in London (BST, one hour east of UTC).
constexpr std::int64_t kSampleTime = 1307278989;
constexpr int kSampleOffset = 3600;

inline Entry SampleEntry(std::string_view name) {
  Entry entry;
  entry.time = kSampleTime;
  entry.utcOffset = kSampleOffset;
  entry.address = "192.0.2.20";
  entry.name = std::string(name);
  entry.message = "Message of " + std::string(name);
  return entry;
}

inline std::vector<Entry> SampleEntries(const std::vector<std::string>& names) {
  std::vector<Entry> entries;
  for (const std::string& name : names) entries.push_back(SampleEntry(name));
  return entries;
}

inline std::vector<std::string> NamesOf(const std::vector<Entry>& entries) {
  std::vector<std::string> names;
  for (const Entry& entry : entries) names.push_back(entry.name);
  return names;
}

inline std::vector<int> NumbersOf(const std::vector<Entry>& entries) {
  std::vector<int> numbers;
  for (const Entry& entry : entries) numbers.push_back(entry.number);
  return numbers;
}

// The book "family" in the directory, with backups off and a fixed day.
struct BookFixture {
  BookFixture() : paths(PathsOf(box.path("family.dat"))) {
    options.today = MakeTimeValue(2026, 12, 3, 12, 0, 0);
  }
  std::vector<int> Append(const std::vector<std::string>& names) const {
    return AppendCurrent(paths, options, SampleEntries(names)).numbers;
  }
  // Every live entry, oldest first.
  std::vector<Entry> All() const {
    std::vector<Entry> entries;
    VisitCurrent(paths, options, [&](const Entry& entry) {
      entries.push_back(entry);
      return true;
    });
    return entries;
  }
  std::vector<std::string> Names() const { return NamesOf(All()); }

  ScratchDir box;
  BookPaths paths;
  BookOptions options;
};

}  // namespace vellumo
