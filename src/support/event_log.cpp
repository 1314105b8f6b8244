/*
 * Builds each log line in memory, with the date and time columns first and the quoted values
 * after, and hands it to AppendToFile as one string with a rotation rule, so the file layer
 * decides when the log moves to its ".1" file. LogEvent and LogEventWithExtra turn empty values
 * into "-" before calling AppendLogRow, which itself drops empty values. Only direct callers of
 * AppendLogRow therefore get shorter lines.
 */
#include "support/event_log.h"

#include <array>

#include "platform/files.h"
#include "support/time_format.h"
#include "text/spreadsheet_cell.h"

namespace vellumo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kAbsentValue = "-";
constexpr std::string_view kPreviousSuffix = ".1";

// Date and time open every line.
std::string DateAndTimeColumns(TimeValue now) {
  // Both columns come from the same now, so the date and the time belong to one instant even
  // across midnight.
  return QuoteLogValue(FormatTime("Y/m/d", now)) + "," + QuoteLogValue(FormatTime("H:i:s", now)) +
         ",";
}

std::string_view OrAbsent(std::string_view value) {
  return value.empty() ? kAbsentValue : value;
}

}  // namespace

// Values come from visitors (a user agent, a posted e-mail address, a host
// name), and the administrator opens the log in a spreadsheet.
std::string QuoteLogValue(std::string_view value) { return QuotedCell(value); }

bool AppendLogRow(const std::string& logPath, std::string_view first, std::string_view second,
                  std::string_view third, std::string_view fourth) {
  if (logPath.empty()) return false;
  std::string line = DateAndTimeColumns(CurrentTime()) + QuoteLogValue(first);
  for (std::string_view value : std::array<std::string_view, 3>{second, third, fourth}) {
    // An empty value is skipped, not written as an empty field, so a later non-empty value moves
    // left into its column.
    if (!value.empty()) line += "," + QuoteLogValue(value);
  }
  line += kLineEnd;
  // Only a result of exactly 1 counts as a written line; every other result is reported as false.
  return AppendToFile(logPath, line, AppendRotation{kLogSizeLimit, PreviousLogPath(logPath)}) == 1;
}

std::string PreviousLogPath(const std::string& logPath) {
  return logPath + std::string(kPreviousSuffix);
}

bool LogEvent(const std::string& logPath, std::string_view clientAddress,
              std::string_view eventText, std::string_view detail) {
  return AppendLogRow(logPath, OrAbsent(clientAddress), OrAbsent(eventText), OrAbsent(detail));
}

bool LogEventWithExtra(const std::string& logPath, std::string_view clientAddress,
                       std::string_view eventText, std::string_view detail,
                       std::string_view extra) {
  return AppendLogRow(logPath, OrAbsent(clientAddress), OrAbsent(eventText), OrAbsent(detail),
                      OrAbsent(extra));
}

}  // namespace vellumo
