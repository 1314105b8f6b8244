#pragma once
// A book's entries as a file its owner can keep, read and take elsewhere, and
// the reading of such a file back into records.
//
// Two formats, both UTF-8 without a byte order mark (stored texts are
// windows-1252 and are converted, text/charset.h, so every byte survives):
// - JSON: an array with one object per entry, every field of the record as a
//   text ("date", "time", "ip", "name", "email", "message", "geo_code",
//   "geo_name") plus "datetime", the date and time in ISO 8601 with the
//   offset the local zone had then. One field per line, so it reads well.
// - CSV (RFC 4180): a header line naming the same columns, then one line per
//   entry; every field in double quotes, quotes doubled, CR LF line ends, a
//   line break inside a message kept inside its quotes; a cell that a
//   spreadsheet would run as a formula marked as text with a leading single
//   quote (text/spreadsheet_cell.h), which an import takes off again. UTF-8
//   because that is
//   what the JSON is, what every spreadsheet opens when told to, and what
//   keeps the 32 bytes 0x80 ... 0x9F readable outside Windows.
//
// Import reads either back: each text converted back to windows-1252 and cut
// to its field's width, the record built with SetField, and the records put
// in date order (date, then time; equal times keep their order in the file).
// "datetime" is ignored on import: date and time are the record. A file is
// read whole or not at all: the first fault refuses it, with the line (CSV)
// or the entry (JSON) at fault, and no records. Export then import gives the
// same records byte for byte, for every record whose fields hold nothing
// after their first NUL (as every record written by the program does).
//
// Empty (deleted) records are never exported.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace vellumo {

enum class TransferFormat { kJson, kCsv };

// Writes one export piece by piece, so that a caller can stream a large book
// without holding all its records: Opening, then Entry for each record in
// order (an empty record gives nothing), then Closing.
class ExportWriter {
 public:
  explicit ExportWriter(TransferFormat format) : format_(format) {}
  std::string Opening() const;
  std::string Entry(const EntryRecord& record);
  std::string Closing() const;

 private:
  TransferFormat format_;
  bool anyEntry_ = false;
};

struct ImportResult {
  std::vector<EntryRecord> records;  // in date order; empty on failure
  // Empty when the file was read; otherwise the fault, for example
  // "line 7: 8 fields where the header has 9" or "entry 3 (line 22): the
  // date "31/02/2011" is not a day of the calendar (dd/mm/yyyy)".
  std::string error;
  bool ok() const { return error.empty(); }
};

ImportResult ImportRecords(TransferFormat format, std::string_view text);

// The format a file's name asks for (".json" or ".csv", any case).
std::optional<TransferFormat> TransferFormatOfName(std::string_view fileName);
// The format of a file's content: JSON when its first character other than
// white space (and a byte order mark) is "[", CSV otherwise.
TransferFormat TransferFormatOfContent(std::string_view text);

}  // namespace vellumo
