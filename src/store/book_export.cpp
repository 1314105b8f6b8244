/*
 * Turns entry records into a JSON or CSV export and reads such a file back into records, with one
 * table of columns driving both ways. Export goes through ExportWriter, which strings together
 * pieces from JsonEntry or CsvLine; each column's getter supplies the text, converted from
 * windows-1252 to UTF-8. Import first parses the text into name and value pairs per entry: a flat
 * JSON array, or CsvReader's rows checked against their header. BuildRecords then converts, checks
 * and sets each value and sorts the records by date and time. Any fault goes through Refuse, which
 * leaves an error and no records.
 */
#include "store/book_export.h"

#include <algorithm>
#include <array>
#include <utility>

#include "support/time_format.h"
#include "text/charset.h"
#include "text/flat_json.h"
#include "text/format.h"
#include "text/spreadsheet_cell.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Skipped at the start of a CSV import and when judging a file's format; the export here never
// writes one.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Written after every CSV line, header included; on reading, CR LF and a bare LF both end a line.
constexpr std::string_view kCsvLineEnd = "\r\n";

bool AllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsDigitAscii);
}

// "dd/mm/yyyy", a day that the calendar has: what posting writes.
bool IsRecordDate(std::string_view text) {
  // The width and the slashes at positions 2 and 5 are checked before any digits are parsed, so
  // the substrings below are always in range.
  if (text.size() != kDateWidth || text[2] != '/' || text[5] != '/') return false;
  if (!AllDigits(text.substr(0, 2)) || !AllDigits(text.substr(3, 2)) ||
      !AllDigits(text.substr(6))) {
    return false;
  }
  const long long day = ParseLeadingInt(text.substr(0, 2));
  const long long month = ParseLeadingInt(text.substr(3, 2));
  const long long year = ParseLeadingInt(text.substr(6));
  // Example: "31/02/2011" passes the digit checks but fails here, as 31 exceeds DaysInMonth for
  // February; a year written "0000" fails year >= 1.
  return year >= 1 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, static_cast<int>(month));
}

// "hh:mm:ss" on a 24-hour clock.
bool IsRecordTime(std::string_view text) {
  if (text.size() != kTimeWidth || text[2] != ':' || text[5] != ':') return false;
  if (!AllDigits(text.substr(0, 2)) || !AllDigits(text.substr(3, 2)) ||
      !AllDigits(text.substr(6))) {
    return false;
  }
  // Hours 00 to 23, minutes and seconds 00 to 59: "24:00:00" and "12:60:00" are refused.
  return ParseLeadingInt(text.substr(0, 2)) < 24 && ParseLeadingInt(text.substr(3, 2)) < 60 &&
         ParseLeadingInt(text.substr(6)) < 60;
}

// One column of an export. A column without a setter is derived from the
// others and ignored on import; a column with a check must be present and
// pass it.
struct Column {
  std::string_view name;
  std::string (*get)(const EntryRecord&);
  void (*set)(EntryRecord&, std::string_view);
  // Only date and time have one; BuildRecord and ReadHeader treat a column with a check as
  // required.
  bool (*check)(std::string_view);
  // A format with one %s, filled with the value as the file gave it in UTF-8, not with the
  // converted bytes.
  std::string_view checkFailure;  // with the value
};

// In the order of the record, with "datetime" beside the date and time it
// is made of.
constexpr std::array<Column, 9> kColumns = {{
    {"date", [](const EntryRecord& r) { return std::string(FieldText(r.date)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.date, v); }, IsRecordDate,
     "the date \"%s\" is not a day of the calendar written dd/mm/yyyy"},
    {"time", [](const EntryRecord& r) { return std::string(FieldText(r.time)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.time, v); }, IsRecordTime,
     "the time \"%s\" is not a time of day written hh:mm:ss"},
    {"datetime",
     [](const EntryRecord& r) {
       // Derived on every export from the stored date and time; having no setter, a datetime given
       // in an imported file is never stored.
       return FormatLocalIsoDateTime(ParseRecordDateTime(FieldText(r.date), FieldText(r.time)));
     },
     nullptr, nullptr, ""},
    // The poster's whole address, however the record keeps it.
    {"ip", [](const EntryRecord& r) { return EntryAddress(r); },
     [](EntryRecord& r, std::string_view v) { SetEntryAddress(r, v); }, nullptr, ""},
    {"name", [](const EntryRecord& r) { return std::string(FieldText(r.name)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.name, v); }, nullptr, ""},
    {"email", [](const EntryRecord& r) { return std::string(FieldText(r.email)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.email, v); }, nullptr, ""},
    {"message", [](const EntryRecord& r) { return std::string(FieldText(r.message)); },
     [](EntryRecord& r, std::string_view v) { SetEntryMessage(r, v); }, nullptr, ""},
    {"geo_code", [](const EntryRecord& r) { return std::string(FieldText(r.geo_code)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.geo_code, v); }, nullptr, ""},
    {"geo_name", [](const EntryRecord& r) { return std::string(FieldText(r.geo_name)); },
     [](EntryRecord& r, std::string_view v) { SetField(r.geo_name, v); }, nullptr, ""},
}};

// Linear search over the nine columns; null for any other name, which import turns into an
// unknown-field or unknown-column refusal.
const Column* FindColumn(std::string_view name) {
  for (const Column& column : kColumns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

// Gives "date, time, datetime, ip, name, email, message, geo_code, geo_name" for the refusal
// messages.
std::string KnownColumns() {
  std::string names;
  for (const Column& column : kColumns) {
    if (!names.empty()) names += ", ";
    names += column.name;
  }
  return names;
}

// ---- Writing ----

std::string JsonEntry(const EntryRecord& record) {
  // One object in table order, each name and value as a JSON string on its own line, a comma after
  // every member but the last; the separator between objects comes from ExportWriter::Entry.
  std::string text = "  {\n";
  for (std::size_t n = 0; n < kColumns.size(); ++n) {
    text += "    " + JsonString(kColumns[n].name) + ": " +
            JsonString(Windows1252ToUtf8(kColumns[n].get(record)));
    text += n + 1 < kColumns.size() ? ",\n" : "\n";
  }
  return text + "  }";
}

std::string CsvLine(const EntryRecord* record) {
  std::string line;
  for (const Column& column : kColumns) {
    if (!line.empty()) line += ',';
    // A null record gives the header line, the column names passed through QuotedCell like any
    // value, so the header and every entry line have the same nine cells.
    line += QuotedCell(record != nullptr ? Windows1252ToUtf8(column.get(*record)) : column.name);
  }
  return line + std::string(kCsvLineEnd);
}

// ---- Reading ----

// The values of one entry as the file gives them, by column name, and where
// the entry stands for a message.
struct EntryValues {
  std::string location;
  std::vector<std::pair<std::string_view, std::string_view>> values;
};

// Clears whatever records were built so far, so a failed import never hands back part of a file;
// returns false so callers can stop at once.
bool Refuse(ImportResult& result, std::string_view location, std::string_view problem) {
  result.records.clear();
  result.error = std::string(location) + ": " + std::string(problem);
  return false;
}

// The record of one entry: every value converted and checked; a column the
// entry does not give stays empty.
bool BuildRecord(const EntryValues& entry, EntryRecord& record, ImportResult& result) {
  // Reset first so a column the entry leaves out stays empty rather than keeping an earlier value.
  record = EntryRecord{};
  for (const Column& column : kColumns) {
    // Names are matched by exact text; if a name appears more than once, only the first value is
    // used.
    const auto given =
        std::find_if(entry.values.begin(), entry.values.end(),
                     [&column](const auto& value) { return value.first == column.name; });
    if (given == entry.values.end()) {
      // Only the checked columns, date and time, are required; a missing unchecked column is left
      // empty.
      if (column.check != nullptr) {
        return Refuse(result, entry.location, Format("there is no \"%s\"", column.name));
      }
      continue;
    }
    // datetime ends here: it may be present but is never stored, and its text is not converted or
    // checked.
    if (column.set == nullptr) continue;
    std::string bytes;
    std::string problem;
    if (!Utf8ToWindows1252(given->second, bytes, problem)) {
      return Refuse(result, entry.location, Format("\"%s\" %s", column.name, problem));
    }
    // Tested on the converted bytes, so a NUL anywhere in a value refuses the whole file.
    if (bytes.find('\0') != std::string::npos) {
      return Refuse(result, entry.location, Format("\"%s\" holds a NUL character", column.name));
    }
    // The check sees the converted bytes, while the message shows the value as the file gave it.
    if (column.check != nullptr && !column.check(bytes)) {
      return Refuse(result, entry.location, Format(column.checkFailure, given->second));
    }
    column.set(record, bytes);
  }
  return true;
}

bool BuildRecords(const std::vector<EntryValues>& entries, ImportResult& result) {
  // Records are built in place; the first refusal empties the vector again, so partly built
  // records never reach the caller.
  result.records.resize(entries.size());
  for (std::size_t n = 0; n < entries.size(); ++n) {
    if (!BuildRecord(entries[n], result.records[n], result)) return false;
  }
  // Sorted only after every record passed its checks, so ParseRecordDateTime always sees a valid
  // date and time; stable_sort keeps entries with the same date and time in file order.
  std::stable_sort(result.records.begin(), result.records.end(),
                   [](const EntryRecord& a, const EntryRecord& b) {
                     return ParseRecordDateTime(FieldText(a.date), FieldText(a.time)) <
                            ParseRecordDateTime(FieldText(b.date), FieldText(b.time));
                   });
  return true;
}

std::string LineLocation(int line) { return Format("line %i", line); }

std::string EntryLocation(int entry, int line) {
  return entry > 0 ? Format("entry %i (line %i)", entry, line) : LineLocation(line);
}

ImportResult ImportJson(std::string_view text) {
  ImportResult result;
  std::vector<FlatJsonObject> objects;
  FlatJsonError fault;
  if (!ReadFlatJsonArray(text, objects, fault)) {
    Refuse(result, EntryLocation(fault.entry, fault.line), fault.message);
    return result;
  }
  // The pairs are views into objects, which therefore must outlive entries until BuildRecords
  // returns.
  std::vector<EntryValues> entries(objects.size());
  for (std::size_t n = 0; n < objects.size(); ++n) {
    entries[n].location = EntryLocation(static_cast<int>(n + 1), objects[n].line);
    for (const auto& [key, value] : objects[n].members) {
      // An unknown member refuses the whole file with the list of columns; a missing one is judged
      // later in BuildRecord.
      if (FindColumn(key) == nullptr) {
        Refuse(result, entries[n].location,
               Format("unknown field \"%s\" (the fields are %s)", key, KnownColumns()));
        return result;
      }
      entries[n].values.emplace_back(key, value);
    }
  }
  BuildRecords(entries, result);
  return result;
}

struct CsvRow {
  int line = 0;
  std::vector<std::string> fields;
};

// Splits the text into rows of fields (RFC 4180, with LF alone also taken as
// a line end, as some spreadsheets write it). Empty lines are skipped.
class CsvReader {
 public:
  // A leading UTF-8 byte order mark is dropped so it does not become part of the first column
  // name.
  explicit CsvReader(std::string_view text) : text_(text) {
    if (text_.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
      text_.remove_prefix(kByteOrderMark.size());
    }
  }

  bool ReadRows(std::vector<CsvRow>& rows) {
    // Each pass reads one row; a line end at a row's start is an empty line and is skipped, so
    // blank lines never become rows of one empty field.
    while (position_ < text_.size()) {
      if (TakeLineEnd()) continue;
      CsvRow row;
      row.line = line_;
      // A row has at least one field: "a,,b" gives three, the middle one empty.
      do {
        row.fields.emplace_back();
        if (!ReadField(row.fields.back())) return false;
      } while (Take(','));
      // An unquoted field stops at a CR and only CR LF may follow, so a lone CR fails here; the
      // last row may end at the end of the text without a line end.
      if (!AtEnd() && !TakeLineEnd()) {
        return Fail(line_, "a carriage return outside quotes that does not end the line");
      }
      rows.push_back(std::move(row));
    }
    return true;
  }

  int faultLine() const { return faultLine_; }
  const std::string& problem() const { return problem_; }

 private:
  bool ReadField(std::string& field) {
    // Unquoted: taken as it stands up to a comma, LF, CR or the end, spaces kept; a quote anywhere
    // in it, as in a"b, refuses the file.
    if (!Take('"')) {
      while (!AtEnd() && text_[position_] != ',' && text_[position_] != '\n' &&
             text_[position_] != '\r') {
        if (text_[position_] == '"') {
          return Fail(line_,
                      "a quote inside a field that does not begin with one "
                      "(put the field in quotes and write the quote twice)");
        }
        field += text_[position_++];
      }
      return true;
    }
    // Quoted: the fault for an unclosed field names the line where the field opened, not the end
    // of the file.
    const int startLine = line_;
    for (;;) {
      if (AtEnd()) {
        return Fail(startLine, "a field in quotes is not closed before the end of the file");
      }
      const char c = text_[position_++];
      // A doubled quote is one quote of the text and a single one closes the field: "a""b" gives
      // a"b.
      if (c == '"' && !Take('"')) break;
      // Line breaks inside quotes stay in the field and are counted, so later rows report their
      // real lines.
      if (c == '\n') ++line_;
      field += c;
    }
    // After the closing quote only a comma, LF, CR LF or the end may follow; a lone CR or any
    // other byte refuses the file.
    if (!AtEnd() && text_[position_] != ',' && text_[position_] != '\n' &&
        text_.substr(position_, 2) != kCsvLineEnd) {
      return Fail(line_,
                  "something follows the closing quote of a field "
                  "(a quote inside a field is written twice)");
    }
    return true;
  }

  bool TakeLineEnd() {
    // CR LF counts as one line end; a lone CR is not a line end.
    if (text_.substr(position_, 2) == kCsvLineEnd) {
      position_ += 2;
    } else if (!Take('\n')) {
      return false;
    }
    ++line_;
    return true;
  }

  bool Take(char c) {
    if (AtEnd() || text_[position_] != c) return false;
    ++position_;
    return true;
  }
  bool AtEnd() const { return position_ >= text_.size(); }

  bool Fail(int line, std::string problem) {
    faultLine_ = line;
    problem_ = std::move(problem);
    return false;
  }

  std::string_view text_;
  std::size_t position_ = 0;
  // Lines count from 1, advanced by each line end and by each LF inside quotes.
  int line_ = 1;
  int faultLine_ = 0;
  std::string problem_;
};

// The header's columns, each known and named once, the checked ones all there.
bool ReadHeader(const CsvRow& header, ImportResult& result) {
  // Every refusal here points at the header's own line.
  const std::string location = LineLocation(header.line);
  for (std::size_t n = 0; n < header.fields.size(); ++n) {
    const std::string& name = header.fields[n];
    if (FindColumn(name) == nullptr) {
      return Refuse(
          result, location,
          Format("unknown column \"%s\" in the header (the columns are %s)", name, KnownColumns()));
    }
    // Compares only with the names before this one, so a duplicate is caught at its second
    // occurrence.
    if (std::find(header.fields.begin(), header.fields.begin() + static_cast<long>(n), name) !=
        header.fields.begin() + static_cast<long>(n)) {
      return Refuse(result, location, Format("the header names \"%s\" twice", name));
    }
  }
  // Then the required columns: date and time must both be named, while the other columns may be
  // left out.
  for (const Column& column : kColumns) {
    if (column.check != nullptr &&
        std::find(header.fields.begin(), header.fields.end(), column.name) == header.fields.end()) {
      return Refuse(result, location, Format("the header has no \"%s\" column", column.name));
    }
  }
  return true;
}

ImportResult ImportCsv(std::string_view text) {
  ImportResult result;
  std::vector<CsvRow> rows;
  CsvReader reader(text);
  if (!reader.ReadRows(rows)) {
    Refuse(result, LineLocation(reader.faultLine()), reader.problem());
    return result;
  }
  // Reached for an empty text, or one of only line ends or a byte order mark, since blank lines
  // are skipped.
  if (rows.empty()) {
    Refuse(result, LineLocation(1), "the file is empty: an export begins with its header line");
    return result;
  }
  if (!ReadHeader(rows.front(), result)) return result;
  const std::vector<std::string>& names = rows.front().fields;
  // One EntryValues per data row; a file holding only a header imports no records and no error.
  std::vector<EntryValues> entries(rows.size() - 1);
  for (std::size_t n = 1; n < rows.size(); ++n) {
    EntryValues& entry = entries[n - 1];
    entry.location = LineLocation(rows[n].line);
    // Every data row must have exactly as many fields as the header; 8 against 9 refuses the file.
    if (rows[n].fields.size() != names.size()) {
      Refuse(result, entry.location,
             Format("%i fields where the header has %i", static_cast<int>(rows[n].fields.size()),
                    static_cast<int>(names.size())));
      return result;
    }
    for (std::size_t k = 0; k < names.size(); ++k) {
      // The pairs view the header names and the row's fields, so rows must stay untouched until
      // BuildRecords; WithoutTextMark takes off the text mark an export puts on a cell that looks
      // like a formula.
      entry.values.emplace_back(names[k], WithoutTextMark(rows[n].fields[k]));
    }
  }
  BuildRecords(entries, result);
  return result;
}

}  // namespace

std::string ExportWriter::Opening() const {
  // JSON opens with "[" alone, the first Entry adding the line break; CSV opens with the header
  // line, so even a book without entries exports a header.
  return format_ == TransferFormat::kJson ? "[" : CsvLine(nullptr);
}

std::string ExportWriter::Entry(const EntryRecord& record) {
  // Empty records give nothing and leave anyEntry_ unchanged, so the JSON separators stay right
  // when deleted records are skipped.
  if (IsEmptyRecord(record)) return {};
  if (format_ == TransferFormat::kCsv) return CsvLine(&record);
  // The first object is preceded by a line break, later ones by a comma and a line break: two
  // entries give "[\n  {...},\n  {...}\n]\n", none give "[\n]\n".
  std::string text = anyEntry_ ? ",\n" : "\n";
  anyEntry_ = true;
  return text + JsonEntry(record);
}

std::string ExportWriter::Closing() const {
  // CSV needs no closing, as each line ends with its own CR LF.
  return format_ == TransferFormat::kJson ? "\n]\n" : "";
}

ImportResult ImportRecords(TransferFormat format, std::string_view text) {
  // Any format other than JSON is read as CSV.
  return format == TransferFormat::kJson ? ImportJson(text) : ImportCsv(text);
}

std::optional<TransferFormat> TransferFormatOfName(std::string_view fileName) {
  // Only the text after the last dot counts: "book.tar.csv" is CSV, "Book.JSON" is JSON, and a
  // name without a dot gives no format.
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view extension = fileName.substr(dot);
  if (EqualsNoCase(extension, ".json")) return TransferFormat::kJson;
  if (EqualsNoCase(extension, ".csv")) return TransferFormat::kCsv;
  return std::nullopt;
}

TransferFormat TransferFormatOfContent(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  // Leading blanks and line ends are skipped; an empty or blank text is taken as CSV, which its
  // import then refuses as empty.
  text = TrimLeft(text, " \t\r\n");
  return !text.empty() && text.front() == '[' ? TransferFormat::kJson : TransferFormat::kCsv;
}

}  // namespace vellumo
