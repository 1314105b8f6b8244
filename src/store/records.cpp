#include "store/records.h"

#include <algorithm>
#include <climits>

#include "platform/files.h"
#include "settings/ini.h"

namespace vellumo {

bool IsEmptyRecord(const EntryRecord& record) {
  return record.date[0] == '\0';
}

EntryRecord BuildEntryRecord(TimeValue entryTime, const EntryFields& fields) {
  EntryRecord record;
  SetField(record.date, FormatTime("d/m/Y", entryTime));
  SetField(record.time, FormatTime("H:i:s", entryTime));
  SetField(record.ip, fields.ip);
  SetField(record.name, fields.name);
  SetField(record.email, fields.email);
  SetField(record.message, fields.message);
  const bool hasCountry = !fields.countryCode.empty();
  SetField(record.geo_code, hasCountry ? std::string_view(fields.countryCode) : "--");
  if (hasCountry) SetField(record.geo_name, fields.countryName);
  return record;
}

int CountRecords(const std::string& dataPath, int& count) {
  const int before = count;
  const long long length = ReadableFileSize(dataPath);
  if (length <= 0) return 0;
  if (length % static_cast<long long>(kRecordSize) != 0) return -1;
  count = ClampInt(length / static_cast<long long>(kRecordSize), 0, INT_MAX);
  return count != before ? 1 : 0;
}

bool ReadRecord(std::FILE* dataFile, int number, EntryRecord& record) {
  if (dataFile == nullptr) return false;
  const long long offset = (std::max(number, 1) - 1LL) * static_cast<long long>(kRecordSize);
  if (offset > LONG_MAX || std::fseek(dataFile, static_cast<long>(offset), SEEK_SET) != 0) {
    return false;
  }
  record = EntryRecord{};
  // A short read leaves the rest NUL: past the end of the file, an empty record.
  std::size_t got = std::fread(RecordBytes(record), 1, kRecordSize, dataFile);
  static_cast<void>(got);
  return true;
}

bool AppendWholeRecord(const std::string& dataPath, const EntryRecord& record, int& count,
                       const std::string& settingsPath, std::string_view bookSection) {
  // A record that does not land whole is taken back off the file, so a full
  // disk never leaves a data file of odd size; the count then stays too. A
  // compaction or conversion running meanwhile either reads the record or
  // is waited for, and the record then goes into the file it put in place.
  if (AppendToReplaceableFile(dataPath, RecordBytes(record)) != 1) return false;
  if (count < INT_MAX) ++count;
  // A count left wrong by a failed write or a race is set right by the next
  // request's CountRecords.
  WriteIniInt(settingsPath, bookSection, kRecordCountKey, count);
  return true;
}

bool AppendRecord(const std::string& dataPath, TimeValue entryTime, const EntryFields& fields,
                  int& count, const std::string& settingsPath, std::string_view bookSection) {
  int counted = FileExists(dataPath) ? count : 0;
  if (!AppendWholeRecord(dataPath, BuildEntryRecord(entryTime, fields), counted, settingsPath,
                         bookSection)) {
    return false;
  }
  count = counted;
  return true;
}

}  // namespace vellumo
