#pragma once
// Small data files for the store's tests: records told apart by their name.
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

inline EntryRecord SampleRecord(std::string_view name) {
  EntryFields fields;
  fields.ip = "192.168.1.20";
  fields.name = std::string(name);
  fields.message = "Message of " + std::string(name);
  return BuildEntryRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9), fields);
}

// The bytes of a data file holding the records in order; an empty name
// stands for a blank (deleted) record.
inline std::string DataFileOf(const std::vector<std::string>& names) {
  std::string bytes;
  for (const std::string& name : names) {
    bytes += name.empty() ? std::string(kRecordSize, '\0')
                          : std::string(RecordBytes(SampleRecord(name)));
  }
  return bytes;
}

// The names of the records in a data file's bytes, blank ones as "".
inline std::vector<std::string> NamesIn(const std::string& bytes) {
  std::vector<std::string> names;
  for (std::size_t at = 0; at + kRecordSize <= bytes.size(); at += kRecordSize) {
    EntryRecord record;
    bytes.copy(RecordBytes(record), kRecordSize, at);
    names.emplace_back(FieldText(record.name));
  }
  return names;
}

}  // namespace vellumo
