// The formatter works in one area of kTimeFormatArea characters: the format is
// copied in, at most one compound letter is expanded, and then each format
// letter is replaced in place by its part of the date while the room left
// allows. Zone facts are asked of the system only when a zone letter is met,
// so the common formats ("d/m/Y", "H:i:s", "Ymd") do nothing beyond their work.
#include "support/time_format.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "platform/clock.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDaysPer400Years = 146097;
// Days from 0000-03-01 to 1970-01-01 in the proleptic Gregorian calendar.
constexpr std::int64_t kEpochShift = 719468;
constexpr int kThursday = 4;  // 1 January 1970

// The entry of a name or day table, or the fallback for an index outside it.
template <class T, std::size_t N>
T EntryOf(const std::array<T, N>& table, long long index, T fallback) {
  return index >= 0 && static_cast<std::size_t>(index) < N ? table[static_cast<std::size_t>(index)] : fallback;
}

// Division rounding toward minus infinity, for a positive divisor: times
// before 1970 and months before January still fall into the right unit.
constexpr std::int64_t FloorDivide(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return value % divisor < 0 ? quotient - 1 : quotient;
}

// Days from 1970-01-01 to the given date. The years are counted from March, so
// that the leap day falls last; the day enters linearly, which is what makes
// day 0 or day 31 of a month carry into the neighbouring month.
std::int64_t DaysFromCivil(std::int64_t year, int month, std::int64_t day) {
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = FloorDivide(year, 400);
  const std::int64_t yearOfEra = year - era * 400;
  const std::int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  const std::int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * kDaysPer400Years + dayOfEra - kEpochShift;
}

void CivilFromDays(std::int64_t days, DateFields& date) {
  days += kEpochShift;
  const std::int64_t era = FloorDivide(days, kDaysPer400Years);
  const std::int64_t dayOfEra = days - era * kDaysPer400Years;
  const std::int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  date.day = static_cast<int>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  date.month = static_cast<int>(monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
}

// One letter's expansion, built on the stack: no letter needs more than the
// 50 characters of a zone name, and the longest name of a day or month in
// the catalogs takes 22 bytes (Russian "воскресенье").
class Piece {
 public:
  void Add(std::string_view text) {
    const std::size_t count = std::min(text.size(), bytes_.size() - size_);
    text.copy(bytes_.data() + size_, count);
    size_ += count;
  }
  // A decimal number of at least minDigits digits, as "%2.2i" or "%+2.2i" give it.
  void AddNumber(long long value, int minDigits, bool plusSign = false) {
    if (value < 0 || plusSign) Add(value < 0 ? "-" : "+");
    const unsigned long long magnitude =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    std::array<char, 24> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), magnitude).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits.data());
    for (std::size_t n = count; n < static_cast<std::size_t>(minDigits); ++n) Add("0");
    Add(std::string_view(digits.data(), count));
  }
  std::string_view View() const { return std::string_view(bytes_.data(), size_); }

 private:
  std::array<char, 64> bytes_{};
  std::size_t size_ = 0;
};

constexpr std::size_t kMaxZoneName = 50;
constexpr std::size_t kShortZoneName = 3;

struct LetterInput {
  const DateFields& date;
  TimeValue value;
  std::optional<TimeZoneFacts> zone;
  const Language* language;  // null: the English tables as they stand
};

// The contexts under which the catalogs hold the names of each table; the
// tables in time_format.h mark them with the same words.
constexpr std::string_view kDayContext = "weekday";
constexpr std::string_view kShortDayContext = "short weekday";
constexpr std::string_view kMonthContext = "month";
constexpr std::string_view kShortMonthContext = "short month";
constexpr std::string_view kPatternContext = "date format";
constexpr std::string_view kFrenchFirst = "er";

// A day or month name in the input's language; nothing for an index outside
// the table.
template <std::size_t N>
std::string_view NameOf(const LetterInput& in, const std::array<std::string_view, N>& table,
                        std::string_view context, long long index) {
  const std::string_view english = EntryOf(table, index, std::string_view());
  if (in.language == nullptr || english.empty()) return english;
  return TrC(*in.language, context, english);
}

std::string_view DayOrdinalOf(const LetterInput& in) {
  const DayOrdinal style = in.language == nullptr ? DayOrdinal::kEnglish : in.language->row->dayOrdinal;
  switch (style) {
    case DayOrdinal::kEnglish: return OrdinalSuffix(in.date.day);
    case DayOrdinal::kFrench: return in.date.day == 1 ? kFrenchFirst : std::string_view();
    case DayOrdinal::kNone: break;
  }
  return {};
}

const TimeZoneFacts& ZoneOf(LetterInput& in) {
  if (!in.zone) in.zone = ReadTimeZone();
  return *in.zone;
}

// "+0530" or "+05:30": hours cut toward zero, then the minutes without sign.
void AddZoneOffset(LetterInput& in, Piece& out, std::string_view between) {
  const std::int64_t east = -ZoneOf(in).standardOffsetWest;
  out.AddNumber(east / 3600, 2, true);
  out.Add(between);
  const std::int64_t minutes = east % 3600 / 60;
  out.AddNumber(minutes < 0 ? -minutes : minutes, 2);
}

int HourOfTwelve(const DateFields& date) { return date.hour % 12; }

long long TwoDigitYear(long long year) { return year >= 2000 ? year % 2000 : year % 1900; }

// An expander writes the letter's part of the date; it returns false when the
// letter stays as written (a zone letter in a zone without a name).
using Expander = bool (*)(LetterInput&, Piece&);

struct LetterRule {
  char letter;
  Expander expand;
};

constexpr std::array<LetterRule, 34> kLetterRules = {{
    {'d', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.day, 2); return true; }},
    {'D', [](LetterInput& in, Piece& out) { out.Add(NameOf(in, kShortDayNames, kShortDayContext, in.date.dayOfWeek)); return true; }},
    {'j', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.day, 1); return true; }},
    {'l', [](LetterInput& in, Piece& out) { out.Add(NameOf(in, kDayNames, kDayContext, in.date.dayOfWeek)); return true; }},
    {'N', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.dayOfWeek == 0 ? 7 : in.date.dayOfWeek, 1); return true; }},
    {'S', [](LetterInput& in, Piece& out) { out.Add(DayOrdinalOf(in)); return true; }},
    {'w', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.dayOfWeek, 1); return true; }},
    {'z', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.dayOfYear, 1); return true; }},
    {'W', [](LetterInput& in, Piece& out) { out.AddNumber(IsoWeekNumber(in.date), 1); return true; }},
    {'F', [](LetterInput& in, Piece& out) { out.Add(NameOf(in, kMonthNames, kMonthContext, in.date.month - 1)); return true; }},
    {'m', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.month, 2); return true; }},
    {'M', [](LetterInput& in, Piece& out) { out.Add(NameOf(in, kShortMonthNames, kShortMonthContext, in.date.month - 1)); return true; }},
    {'n', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.month, 1); return true; }},
    {'t', [](LetterInput& in, Piece& out) { out.AddNumber(DaysInMonth(in.date.year, in.date.month), 1); return true; }},
    {'L', [](LetterInput& in, Piece& out) { out.AddNumber(IsLeapYear(in.date.year), 1); return true; }},
    {'Y', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.year, 4); return true; }},
    {'y', [](LetterInput& in, Piece& out) { out.AddNumber(TwoDigitYear(in.date.year), 2); return true; }},
    {'o', [](LetterInput& in, Piece& out) { out.AddNumber(TwoDigitYear(in.date.year), 2); return true; }},
    {'a', [](LetterInput& in, Piece& out) { out.Add(in.date.hour < 12 ? "am" : "pm"); return true; }},
    {'A', [](LetterInput& in, Piece& out) { out.Add(in.date.hour < 12 ? "AM" : "PM"); return true; }},
    {'B', [](LetterInput&, Piece& out) { out.Add("0"); return true; }},
    {'g', [](LetterInput& in, Piece& out) { out.AddNumber(HourOfTwelve(in.date), 1); return true; }},
    {'G', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.hour, 2); return true; }},
    {'h', [](LetterInput& in, Piece& out) { out.AddNumber(HourOfTwelve(in.date), 2); return true; }},
    {'H', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.hour, 2); return true; }},
    {'i', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.minute, 2); return true; }},
    {'s', [](LetterInput& in, Piece& out) { out.AddNumber(in.date.second, 2); return true; }},
    {'e', [](LetterInput& in, Piece& out) {
       out.Add(std::string_view(ZoneOf(in).standardName).substr(0, kMaxZoneName));
       return !ZoneOf(in).standardName.empty();
     }},
    {'T', [](LetterInput& in, Piece& out) {
       out.Add(std::string_view(ZoneOf(in).standardName).substr(0, kShortZoneName));
       return !ZoneOf(in).standardName.empty();
     }},
    {'I', [](LetterInput& in, Piece& out) {
       out.AddNumber(ZoneOf(in).daylightNow ? 1 : 0, 1);
       return !ZoneOf(in).standardName.empty();
     }},
    {'O', [](LetterInput& in, Piece& out) { AddZoneOffset(in, out, ""); return true; }},
    {'P', [](LetterInput& in, Piece& out) { AddZoneOffset(in, out, ":"); return true; }},
    {'Z', [](LetterInput& in, Piece& out) { out.AddNumber(ZoneOf(in).standardOffsetWest, 1); return true; }},
    // Seconds from 1970 UTC, reading the local value as local standard time.
    {'U', [](LetterInput& in, Piece& out) { out.AddNumber(in.value + ZoneOf(in).standardOffsetWest, 1); return true; }},
}};

const LetterRule* FindLetterRule(char letter) {
  for (const LetterRule& rule : kLetterRules) {
    if (rule.letter == letter) return &rule;
  }
  return nullptr;
}

struct CompoundLetter {
  std::string_view letter;
  std::string_view expansion;
};

// Tried in this order; only the first compound letter the format holds is
// expanded, and only its first occurrence.
constexpr std::array<CompoundLetter, 3> kCompoundLetters = {{
    {"r", "D, d M Y H:i:s O"},
    {"c", "Y-m-d\\TH:i:sO"},
    {"C", "D M d H:i:s Y"},
}};

void ExpandCompoundLetter(std::string& area) {
  for (const CompoundLetter& compound : kCompoundLetters) {
    if (area.find(compound.letter) == std::string::npos) continue;
    if (area.size() - 1 + compound.expansion.size() <= kTimeFormatArea) {
      ReplaceFirst(area, compound.letter, compound.expansion);
    }
    return;
  }
}

// Steps over each backslash and the character it makes literal, removing the
// backslash; one at the very end of the text stays.
void SkipEscapes(std::string& area, std::size_t& pos) {
  while (pos + 1 < area.size() && area[pos] == '\\') {
    area.erase(pos, 1);
    ++pos;
  }
}

}  // namespace

TimeValue MakeTimeValue(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t monthIndex = static_cast<std::int64_t>(month) - 1;
  const std::int64_t carriedYear = year + FloorDivide(monthIndex, 12);
  const int carriedMonth = static_cast<int>(monthIndex - FloorDivide(monthIndex, 12) * 12) + 1;
  const std::int64_t days = DaysFromCivil(carriedYear, carriedMonth, day);
  return days * kSecondsPerDay + static_cast<std::int64_t>(hour) * 3600 +
         static_cast<std::int64_t>(minute) * 60 + second;
}

DateFields BreakTime(TimeValue value) {
  const std::int64_t days = FloorDivide(value, kSecondsPerDay);
  const std::int64_t secondOfDay = value - days * kSecondsPerDay;
  DateFields date;
  CivilFromDays(days, date);
  date.hour = static_cast<int>(secondOfDay / 3600);
  date.minute = static_cast<int>(secondOfDay % 3600 / 60);
  date.second = static_cast<int>(secondOfDay % 60);
  date.dayOfWeek = static_cast<int>((days % 7 + 7 + kThursday) % 7);
  date.dayOfYear = static_cast<int>(days - DaysFromCivil(date.year, 1, 1));
  return date;
}

TimeValue CurrentTime() {
  const LocalClockFields now = ReadLocalClock();
  return MakeTimeValue(now.year, now.month, now.day, now.hour, now.minute, now.second);
}

namespace {

// The room left starts as what the area can still take once the compound
// letter is in, and only expansions spend it (a removed backslash or letter
// gives none back), so the result never passes kTimeFormatArea characters. A
// letter that expands to nothing (S in a language without ordinals) goes.
std::string FormatTimeWithNames(std::string_view format, TimeValue value, const Language* language) {
  std::string area;
  if (format.empty() || format.size() > kTimeFormatArea) return area;
  area.reserve(kTimeFormatArea);
  area.assign(format);
  ExpandCompoundLetter(area);

  const DateFields date = BreakTime(value);
  LetterInput in{date, value, std::nullopt, language};
  std::size_t room = kTimeFormatArea - area.size();
  std::size_t pos = 0;
  while (pos < area.size()) {
    SkipEscapes(area, pos);
    const LetterRule* rule = pos < area.size() ? FindLetterRule(area[pos]) : nullptr;
    Piece piece;
    if (rule == nullptr || !rule->expand(in, piece)) {
      ++pos;
    } else if (piece.View().empty()) {
      area.erase(pos, 1);
    } else {
      const std::size_t growth = piece.View().size() - 1;
      if (growth > room) break;
      area.replace(pos, 1, piece.View());
      pos += piece.View().size();
      room -= growth;
    }
    if (room == 0) break;
  }
  return area;
}

}  // namespace

std::string FormatTime(std::string_view format, TimeValue value) {
  return FormatTimeWithNames(format, value, nullptr);
}

std::string FormatTime(std::string_view format, TimeValue value, const Language& language) {
  return FormatTimeWithNames(format, value, &language);
}

std::string FormatTimeIn(const Language& language, std::string_view pattern, TimeValue value) {
  return FormatTimeWithNames(TrC(language, kPatternContext, pattern), value, &language);
}

TimeValue ParseRecordDate(std::string_view text, char separator) {
  int year = 1900;
  int month = 1;
  int day = 0;
  const bool shaped = text.size() == 10 && text.find('/') == 2 && text.find(separator, 3) == 5;
  if (shaped) {
    const long long dayRead = ParseLeadingInt(text.substr(0, 2));
    const long long monthRead = ParseLeadingInt(text.substr(3, 2));
    const long long yearRead = ParseLeadingInt(text.substr(6, 4));
    if (dayRead >= 1 && dayRead <= 31) day = static_cast<int>(dayRead);
    if (monthRead >= 1 && monthRead <= 12) month = static_cast<int>(monthRead);
    if (yearRead > 0) year = static_cast<int>(yearRead);
  }
  // Dates before 1970 never had a time value; 0 shows as 1 January 1970.
  const TimeValue value = MakeTimeValue(year, month, day, 0, 0, 1);
  return value < 0 ? 0 : value;
}

TimeValue ParseRecordDateTime(std::string_view date, std::string_view time) {
  // ParseRecordDate gives 00:00:01, or 0 for a date it cannot read.
  const TimeValue day = std::max<TimeValue>(ParseRecordDate(date, '/') - 1, 0);
  const bool shaped = time.size() == 8 && time[2] == ':' && time[5] == ':' &&
                      std::all_of(time.begin(), time.end(),
                                  [](char c) { return c == ':' || IsDigitAscii(c); });
  if (!shaped) return day;
  return day + ParseLeadingInt(time.substr(0, 2)) * 3600 + ParseLeadingInt(time.substr(3, 2)) * 60 +
         ParseLeadingInt(time.substr(6, 2));
}

std::string FormatIsoDateTime(TimeValue value, std::int64_t offsetEast) {
  if (offsetEast % 60 != 0) return FormatTime("Y-m-d\\TH:i:s", value - offsetEast) + "Z";
  Piece offset;
  const std::int64_t minutes = (offsetEast < 0 ? -offsetEast : offsetEast) / 60;
  offset.Add(offsetEast < 0 ? "-" : "+");
  offset.AddNumber(minutes / 60, 2);
  offset.Add(":");
  offset.AddNumber(minutes % 60, 2);
  return FormatTime("Y-m-d\\TH:i:s", value) + std::string(offset.View());
}

std::string FormatLocalIsoDateTime(TimeValue value) {
  const DateFields date = BreakTime(value);
  LocalClockFields wallClock;
  wallClock.year = static_cast<int>(date.year);
  wallClock.month = date.month;
  wallClock.day = date.day;
  wallClock.hour = date.hour;
  wallClock.minute = date.minute;
  wallClock.second = date.second;
  return FormatIsoDateTime(value, LocalOffsetAt(wallClock));
}

int IsLeapYear(long long year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0;
}

int DaysInMonth(long long year, int month) {
  if (month == 2 && IsLeapYear(year)) return 29;
  return EntryOf(kDaysPerMonth, month - 1, 0);
}

std::string_view OrdinalSuffix(int day) {
  if (day >= 10 && day <= 20) return kOrdinalSuffixes[0];
  const int last = day % 10;
  return EntryOf(kOrdinalSuffixes, last, kOrdinalSuffixes[0]);
}

// Week 1 holds the year's first Thursday, so a date belongs to the ISO year of
// the Thursday of its own week, and its week number counts that year's
// Thursdays up to it.
int IsoWeekNumber(const DateFields& date) {
  const std::int64_t days = DaysFromCivil(date.year, date.month, date.day);
  const std::int64_t mondayBased = ((days + kThursday - 1) % 7 + 7) % 7;  // Monday 0 ... Sunday 6
  const std::int64_t thursday = days - mondayBased + 3;
  DateFields thursdayDate;
  CivilFromDays(thursday, thursdayDate);
  const std::int64_t dayOfIsoYear = thursday - DaysFromCivil(thursdayDate.year, 1, 1);
  return static_cast<int>(dayOfIsoYear / 7 + 1);
}

}  // namespace vellumo
