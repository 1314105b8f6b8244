/*
 * Converts between records of the old fixed format and Entry values. Each text field is decoded
 * from windows-1252 to UTF-8 on reading and encoded back on writing, with numeric character
 * references for what windows-1252 lacks. The record's wall-clock date and time are stored in the
 * entry as a time plus the local offset that held then; writing a record turns both back into
 * wall-clock time.
 */
#include "store/old_entries.h"

#include "platform/clock.h"
#include "store/book_store.h"
#include "text/charset.h"
#include "text/text.h"

namespace vellumo {
namespace {

// What an old record's country code holds when no country was known.
bool IsNoCountry(std::string_view code) { return Trim(code, " -").empty(); }

}  // namespace

std::string DecodeOldText(std::string_view bytes) { return Windows1252ToUtf8(bytes); }

std::string EncodeOldText(std::string_view utf8) {
  std::string bytes;
  std::string problem;
  // The whole text converts in one go in the usual case; the per-character loop below runs only
  // when some character has no windows-1252 byte.
  if (Utf8ToWindows1252(utf8, bytes, problem)) return bytes;
  // Bytes that are not UTF-8 cannot be split into characters, so they are returned as they came.
  if (!IsUtf8(utf8)) return std::string(utf8);
  std::string out;
  std::size_t position = 0;
  while (position < utf8.size()) {
    const std::size_t start = position;
    char32_t codePoint = 0;
    // DecodeUtf8 moves position past one character, so start to position spans that character's
    // bytes.
    DecodeUtf8(utf8, position, codePoint);
    const std::string_view character = utf8.substr(start, position - start);
    if (Utf8ToWindows1252(character, bytes, problem)) {
      out += bytes;
    } else {
      // For example '→' (U+2192) becomes "&#8594;".
      out += "&#" + std::to_string(static_cast<unsigned long>(codePoint)) + ";";
    }
  }
  return out;
}

Entry EntryOfRecord(const EntryRecord& record, int number) {
  Entry entry;
  entry.number = number;
  entry.identity = EntryIdentity(record);
  const TimeValue wallClock = ParseRecordDateTime(FieldText(record.date), FieldText(record.time));
  const DateFields date = BreakTime(wallClock);
  LocalClockFields fields;
  fields.year = static_cast<int>(date.year);
  fields.month = date.month;
  fields.day = date.day;
  fields.hour = date.hour;
  fields.minute = date.minute;
  fields.second = date.second;
  // The offset is looked up from the wall-clock fields and then subtracted: with a one-hour
  // offset, a record written at 14:00 gets a time of 13:00.
  entry.utcOffset = static_cast<int>(LocalOffsetAt(fields));
  entry.time = wallClock - entry.utcOffset;
  entry.address = DecodeOldText(EntryAddress(record));
  entry.name = DecodeOldText(FieldText(record.name));
  entry.email = DecodeOldText(FieldText(record.email));
  entry.message = DecodeOldText(FieldText(record.message));
  // A blank or dash-only code leaves both country fields empty.
  if (!IsNoCountry(FieldText(record.geo_code))) {
    entry.countryCode = DecodeOldText(FieldText(record.geo_code));
    entry.countryName = DecodeOldText(FieldText(record.geo_name));
  }
  return entry;
}

EntryRecord RecordOfEntry(const Entry& entry) {
  EntryFields fields;
  fields.ip = EncodeOldText(entry.address);
  fields.name = EncodeOldText(entry.name);
  fields.email = EncodeOldText(entry.email);
  fields.message = EncodeOldText(entry.message);
  fields.countryCode = EncodeOldText(entry.countryCode);
  fields.countryName = EncodeOldText(entry.countryName);
  // The time and offset go back to the same wall-clock time the record was read with.
  return BuildEntryRecord(LocalTimeOf(entry.time, entry.utcOffset), fields);
}

}  // namespace vellumo
