#pragma once
// Dates and times. A time value counts seconds from 1970-01-01 00:00:00 with
// both ends read on the local clock: the local wall-clock fields encoded with
// the plain Gregorian calendar, no zone shift either way. So the current time
// prints as the local time, and a stored record date prints as the same
// calendar date in every zone. The value is 64 bits wide and runs past 2038.
//
// Every date or time the program writes or shows goes through FormatTime and
// its format letters ("d/m/Y", "H:i:s", "l jS F Y", "Ymd", ...).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo {

using TimeValue = std::int64_t;

// The date fields broken out of a time value.
struct DateFields {
  long long year = 1970;
  int month = 1;      // 1 ... 12
  int day = 1;        // 1 ... 31
  int hour = 0;       // 0 ... 23
  int minute = 0;
  int second = 0;
  int dayOfWeek = 4;  // 0 = Sunday ... 6 = Saturday
  int dayOfYear = 0;  // 0 = 1 January
};

// A formatted date never passes this many characters; a longer format gives
// an empty result.
constexpr std::size_t kTimeFormatArea = 512;

constexpr std::array<std::string_view, 7> kDayNames = {
    "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 7> kShortDayNames = {
    "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<std::string_view, 12> kShortMonthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 4> kOrdinalSuffixes = {"th", "st", "nd", "rd"};
constexpr std::array<int, 12> kDaysPerMonth = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Fields out of range roll into the next or previous unit: day 31 of June is
// 1 July, day 0 the last day of the month before, month 13 January of the
// next year.
TimeValue MakeTimeValue(int year, int month, int day, int hour, int minute, int second);
DateFields BreakTime(TimeValue value);

// The current local date and time, to the second.
TimeValue CurrentTime();

// The format with each format letter replaced by its part of the date.
std::string FormatTime(std::string_view format, TimeValue value);

// 00:00:01 on the date written as dd/mm/yyyy (the record field `date`, with
// separator '/'); 0 when the date lies before 1970.
TimeValue ParseRecordDate(std::string_view text, char separator);

// The date and time of a record (`date` "d/m/Y" and `time` "H:i:s") as one
// time value. The date reads as ParseRecordDate reads it (1 January 1970 when
// it is not of the form dd/mm/yyyy); a time not of the form hh:mm:ss counts
// as midnight.
TimeValue ParseRecordDateTime(std::string_view date, std::string_view time);

// ISO 8601 (the RFC 3339 form that Atom and JSON readers expect) with the
// offset east of UTC: "2011-06-05T14:03:09+01:00", "-05:00", "+05:30",
// "+00:00". An offset with seconds, which the form cannot hold (a few zones
// before 1972), gives the same moment in UTC, written with "Z".
std::string FormatIsoDateTime(TimeValue value, std::int64_t offsetEast);
// The same with the offset that the local zone had at that wall-clock time
// (LocalOffsetAt: TZ honoured; a skipped or repeated time takes the offset
// in force before the change).
std::string FormatLocalIsoDateTime(TimeValue value);

int IsLeapYear(long long year);
int DaysInMonth(long long year, int month);
std::string_view OrdinalSuffix(int day);
// The ISO 8601 week number, 1 ... 53.
int IsoWeekNumber(const DateFields& date);

}  // namespace vellumo
