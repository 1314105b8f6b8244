#include "store/records.h"

#include <algorithm>
#include <climits>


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

}  // namespace vellumo
