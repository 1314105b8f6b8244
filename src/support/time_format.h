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

#include "text/translation.h"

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

// The English names, marked for the catalogs: FormatTime with a Language
// looks each up under its table's context.
constexpr std::array<std::string_view, 7> kDayNames = {
    // TRANSLATORS: the day's name as the date patterns (context "date
    // format") print it with the letter l.
    NC_("weekday", "Sunday"), NC_("weekday", "Monday"), NC_("weekday", "Tuesday"),
    NC_("weekday", "Wednesday"), NC_("weekday", "Thursday"), NC_("weekday", "Friday"),
    NC_("weekday", "Saturday")};
constexpr std::array<std::string_view, 7> kShortDayNames = {
    // TRANSLATORS: the day's short name, for the letter D of a date pattern.
    NC_("short weekday", "Sun"), NC_("short weekday", "Mon"), NC_("short weekday", "Tue"),
    NC_("short weekday", "Wed"), NC_("short weekday", "Thu"), NC_("short weekday", "Fri"),
    NC_("short weekday", "Sat")};
constexpr std::array<std::string_view, 12> kMonthNames = {
    // TRANSLATORS: the month's name as it stands in a date after the day's
    // number (the letter F of a date pattern): in Russian the genitive,
    // "14 декабря".
    NC_("month", "January"), NC_("month", "February"), NC_("month", "March"),
    NC_("month", "April"), NC_("month", "May"), NC_("month", "June"),
    NC_("month", "July"), NC_("month", "August"), NC_("month", "September"),
    NC_("month", "October"), NC_("month", "November"), NC_("month", "December")};
constexpr std::array<std::string_view, 12> kShortMonthNames = {
    // TRANSLATORS: the month's short name as it stands in a date (the letter
    // M of a date pattern).
    NC_("short month", "Jan"), NC_("short month", "Feb"), NC_("short month", "Mar"),
    NC_("short month", "Apr"), NC_("short month", "May"), NC_("short month", "Jun"),
    NC_("short month", "Jul"), NC_("short month", "Aug"), NC_("short month", "Sep"),
    NC_("short month", "Oct"), NC_("short month", "Nov"), NC_("short month", "Dec")};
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

// The same with the names of days and months in the language, and S as the
// language follows a day's number (English "1st", French "1er", nothing in
// the others: German writes "j." in its pattern instead). In English it is
// FormatTime itself.
std::string FormatTime(std::string_view format, TimeValue value, const Language& language);

// The date patterns of the pages, which each language words its own way: its
// catalog gives its pattern for each under the context "date format".
constexpr std::string_view kLongDatePattern =
    // TRANSLATORS: a full date, "Monday 14th December 2026", in the letters
    // of a date pattern: d day 01-31, j day 1-31, S what follows the day's
    // number in your language (English "st", "nd"; French "er" after the
    // 1st; nothing in the others), l weekday, D short weekday, F month, M
    // short month, m month 01-12, n month 1-12, Y year. A backslash makes the
    // next letter print as itself: \d\e prints "de" (written "\\d\\e" in
    // the .po file).
    NC_("date format", "l jS F Y");
constexpr std::string_view kShortDatePattern =
    // TRANSLATORS: a date in digits, "14/12/2026"; letters as for "l jS F Y".
    NC_("date format", "d/m/Y");
constexpr std::string_view kTimePattern =
    // TRANSLATORS: a time of day, "14:03": H hour 00-23, i minutes.
    NC_("date format", "H:i");

// The time in the language's own wording of one of the patterns above (a
// pattern that its catalog lacks is used as it is).
std::string FormatTimeIn(const Language& language, std::string_view pattern, TimeValue value);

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
