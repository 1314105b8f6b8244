#pragma once
// A book's event log: one line of comma-separated, double-quoted values per
// event (refused requests, spam caught, new entries, mail sent), which the
// administrator opens in a spreadsheet. Columns: date ("Y/m/d"), time
// ("H:i:s"), client address, event text, detail and, for "New-Entry" only, the
// poster's country code.
//
// Every line reaches the file in one write on a file opened for appending, so
// concurrent requests never mix their lines. A double quote inside a value is
// written doubled, as CSV readers expect, so every line reads back as its
// columns; line breaks inside a value stay as they are, inside the quotes.
// A value that a spreadsheet would run as a formula is marked as text.
// Once the log holds more than kLogSizeLimit bytes, the next event moves it
// aside whole to PreviousLogPath (replacing the one there) and starts a new
// log, so the record of the last events, an export or an approval among
// them, is never cut by a flood of refusals: the log and its previous file
// together hold at least the last kLogSizeLimit bytes of events.
// Concurrent writers move it once between them (platform/files.h).
#include <string>
#include <string_view>

namespace vellumo {

constexpr long long kLogSizeLimit = 1048576;

// Writes the date, the time and the first value, then each further value that
// is not empty. False when the path is empty or the line could not be written
// whole (a folder, a missing folder, a read-only file); nothing else is
// reported anywhere.
bool AppendLogRow(const std::string& logPath, std::string_view first,
                  std::string_view second = {}, std::string_view third = {},
                  std::string_view fourth = {});

// Where a log that grew past kLogSizeLimit went: "<log>.1".
std::string PreviousLogPath(const std::string& logPath);

// The usual entry point: five columns, an empty value written as "-".
bool LogEvent(const std::string& logPath, std::string_view clientAddress,
              std::string_view eventText, std::string_view detail);

// The same with a sixth column ("New-Entry" and its country code).
bool LogEventWithExtra(const std::string& logPath, std::string_view clientAddress,
                       std::string_view eventText, std::string_view detail,
                       std::string_view extra);

// One value as a CSV field: between double quotes, each double quote doubled.
// A value that a spreadsheet would run as a formula gets a leading single
// quote, so that it shows as text (text/spreadsheet_cell.h); "-" alone, the
// mark of an absent value, stays.
std::string QuoteLogValue(std::string_view value);

}  // namespace vellumo
