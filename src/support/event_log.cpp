#include "support/event_log.h"

#include <array>

#include "platform/files.h"
#include "support/time_format.h"
#include "text/format.h"

namespace vellumo {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kAbsentValue = "-";
constexpr std::string_view kClearedFormat = "\"* Log reached %li bytes (cleared) *\",\"\",\"\"\r\n";
// A spreadsheet takes a cell that begins with one of these for a formula (or
// the start of one) and runs it. Values come from visitors (a user agent, a
// posted e-mail address, a host name), so such a value gets a leading single
// quote, which makes the spreadsheet show the cell as the text it is.
constexpr std::string_view kFormulaStarts("=+-@\t\r", 6);
constexpr char kTextMark = '\'';

// Date and time open every line, the clearing line too.
std::string DateAndTimeColumns(TimeValue now) {
  return QuoteLogValue(FormatTime("Y/m/d", now)) + "," + QuoteLogValue(FormatTime("H:i:s", now)) +
         ",";
}

std::string_view OrAbsent(std::string_view value) {
  return value.empty() ? kAbsentValue : value;
}

// The "-" that stands for an absent value is no formula and stays as it is.
bool LooksLikeFormula(std::string_view value) {
  return !value.empty() && value != kAbsentValue &&
         kFormulaStarts.find(value.front()) != std::string_view::npos;
}

}  // namespace

std::string QuoteLogValue(std::string_view value) {
  std::string quoted;
  quoted.reserve(value.size() + 3);
  quoted += '"';
  if (LooksLikeFormula(value)) quoted += kTextMark;
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

bool AppendLogRow(const std::string& logPath, std::string_view first, std::string_view second,
                  std::string_view third, std::string_view fourth) {
  if (logPath.empty()) return false;
  // One reading of the clock serves the event line and a clearing line.
  const TimeValue now = CurrentTime();
  const std::string columns = DateAndTimeColumns(now);
  std::string line = columns + QuoteLogValue(first);
  for (std::string_view value : std::array<std::string_view, 3>{second, third, fourth}) {
    if (!value.empty()) line += "," + QuoteLogValue(value);
  }
  line += kLineEnd;
  const std::string cleared = columns + Format(kClearedFormat, kLogSizeLimit);
  return AppendToFile(logPath, line, AppendRestart{kLogSizeLimit, cleared}) == 1;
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
