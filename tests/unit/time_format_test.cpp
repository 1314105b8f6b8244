/*
 * Tests FormatTime's letter scan on fixed times, ParseRecordDate's reading of stored dates,
 * MakeTimeValue and BreakTime as inverses, and CurrentTime's count on the local clock. Each test
 * that depends on a zone sets TZ through ScopedTimeZone, so its result is the same on every
 * machine. The zone letters are checked against each zone's standard offset and the daylight
 * letter against the machine's present state, so the expected texts hold in any season.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/time_format.h"

namespace vellumo {
namespace {

// Sets TZ for one test and puts the previous value back afterwards, so no
// result depends on the machine's own zone.
class ScopedTimeZone {
 public:
  // previous_ stays empty when TZ was unset, so the destructor can tell unset from set-to-empty;
  // tzset makes the C library read the new TZ at once.
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_) setenv("TZ", previous_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::optional<std::string> previous_;
};

// The default 14:03:09 gives every clock field different digits, so a letter that prints the wrong
// field shows up in the result.
TimeValue At(int year, int month, int day, int hour = 14, int minute = 3, int second = 9) {
  return MakeTimeValue(year, month, day, hour, minute, second);
}

TEST(FormatTime, LongDateTakesTheRightOrdinal) {
  struct Case {
    TimeValue time;
    const char* want;
  };
  // Only 11, 12 and 13 take "th"; 1, 21 and 31 take "st", 2 and 22 "nd", 3 and 23 "rd".
  const Case cases[] = {
      {At(2011, 6, 1), "Wednesday 1st June 2011"},   {At(2011, 6, 2), "Thursday 2nd June 2011"},
      {At(2011, 6, 3), "Friday 3rd June 2011"},      {At(2011, 6, 4), "Saturday 4th June 2011"},
      {At(2011, 6, 11), "Saturday 11th June 2011"},  {At(2011, 6, 12), "Sunday 12th June 2011"},
      {At(2011, 6, 13), "Monday 13th June 2011"},    {At(2011, 6, 21), "Tuesday 21st June 2011"},
      {At(2011, 6, 22), "Wednesday 22nd June 2011"}, {At(2011, 6, 23), "Thursday 23rd June 2011"},
      {At(2011, 5, 31), "Tuesday 31st May 2011"},
      // Past the end of the old 32-bit time value.
      {At(2100, 3, 1), "Monday 1st March 2100"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime("l jS F Y", c.time), c.want);
}

TEST(FormatTime, LettersOfTheScan) {
  struct Case {
    const char* format;
    TimeValue time;
    const char* want;
  };
  // "y" gives years since 1900, so 2100 prints "100". "h" at noon prints "00", because the hour is
  // taken modulo 12 with no change to 12. "W" follows ISO weeks, putting 1 January 2011 in week 52
  // and 31 December 2012 in week 1, and "z" counts from 0, ending at 365 in a leap year. Letters
  // that are not recognised are copied as written.
  const Case cases[] = {
      {"d/m/Y H:i:s", At(2011, 6, 1), "01/06/2011 14:03:09"},
      {"Y/m/d", At(2011, 6, 1), "2011/06/01"},
      {"Ymd-His-", At(2011, 6, 1), "20110601-140309-"},
      {"D M n j w N z", At(2011, 6, 1), "Wed Jun 6 1 3 3 151"},
      {"y o", At(1999, 12, 31), "99 99"},
      {"y", At(2100, 1, 1), "100"},
      {"B", At(2011, 6, 1), "0"},
      // A one-character expansion does not stop the scan: the next letter expands too.
      {"LY", At(2012, 6, 1), "12012"},
      {"LY", At(2011, 6, 1), "02011"},
      {"t", At(2012, 2, 10), "29"},
      {"t", At(2011, 2, 10), "28"},
      {"t", At(2100, 2, 10), "28"},
      {"t", At(2011, 4, 10), "30"},
      {"W", At(2011, 1, 1), "52"},
      {"W", At(2010, 1, 1), "53"},
      {"W", At(2011, 1, 3), "1"},
      {"W", At(2012, 12, 31), "1"},
      {"W", At(2011, 6, 1), "22"},
      {"N w", At(2011, 6, 5), "7 0"},
      {"g a", At(2011, 6, 1, 0, 30), "0 am"},
      {"g G", At(2011, 6, 1, 13, 5), "1 13"},
      {"h A", At(2011, 6, 1, 12, 0), "00 PM"},
      {"h A", At(2011, 6, 1, 11, 59), "11 AM"},
      {"z", At(2012, 1, 1), "0"},
      {"z", At(2012, 12, 31), "365"},
      {"x-q!", At(2011, 6, 1), "x-q!"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.format, c.time), c.want) << c.format;
}

TEST(FormatTime, CompoundLettersAndBackslashes) {
  ScopedTimeZone zone("UTC0");
  struct Case {
    const char* format;
    const char* want;
  };
  // "r c" shows that once one compound letter has expanded, a later compound letter stays as
  // written, while "Error" shows that one-character letters such as "o" still expand after it. A
  // backslash keeps the next character literal, and an escaped backslash leaves the letter after
  // it free to expand.
  const Case cases[] = {
      {"r", "Wed, 01 Jun 2011 14:03:09 +0000"},
      {"c", "2011-06-01T14:03:09+0000"},
      {"C", "Wed Jun 01 14:03:09 2011"},
      {"r c", "Wed, 01 Jun 2011 14:03:09 +0000 c"},
      {"Error", "EWed, 01 Jun 2011 14:03:09 +0000r11r"},
      {"\\E\\r\\r\\o\\r", "ED, 01 Jun 2011 14:03:09 +0000ror"},
      {"\\d", "d"},
      {"\\\\", "\\"},
      {"\\\\d", "\\01"},
      {"H\\", "14\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatTime(c.format, At(2011, 6, 1)), c.want) << c.format;
}

// The results show an area of 512 bytes: a format of 513 characters gives an empty result.
TEST(FormatTime, ResultNeverPassesTheArea) {
  const TimeValue june1 = At(2011, 6, 1);
  EXPECT_EQ(FormatTime("", june1), "");
  EXPECT_EQ(FormatTime(std::string(513, 'B'), june1), "");

  // A full area has no room: only a first letter of one character expands.
  EXPECT_EQ(FormatTime(std::string(512, 'j'), june1), "1" + std::string(511, 'j'));
  // Here even the first "d" stays as written: its two digits would make 513 bytes. With 511
  // characters, the first expands to fill 512 exactly.
  EXPECT_EQ(FormatTime(std::string(512, 'd'), june1), std::string(512, 'd'));
  EXPECT_EQ(FormatTime(std::string(511, 'd'), june1), "01" + std::string(510, 'd'));

  // A compound letter expands only when it fits, and then no other is tried.
  const std::string fits = "r" + std::string(496, '-');
  EXPECT_EQ(FormatTime(fits, june1).size(), 512u);
  const std::string tooLong = "c" + std::string(497, 'r');
  // Neither the "c" nor any of the "r" letters expand, so the format comes back whole.
  EXPECT_EQ(FormatTime(tooLong, june1), tooLong);

  // Removed backslashes give no room back.
  const std::string escaped = std::string(20, '\\') + "Y" + std::string(491, '-');
  // 20 + 1 + 491 = 512 characters fill the area, so "Y" stays literal even though the ten escaped
  // pairs shrink to ten backslashes.
  EXPECT_EQ(FormatTime(escaped, june1), std::string(10, '\\') + "Y" + std::string(491, '-'));
}

TEST(FormatTime, ZoneLettersUseTheStandardTimeOfTheZone) {
  struct Case {
    const char* zone;
    const char* want;  // "e T O P Z"
    long long offsetWest;
  };
  // The standard offset holds whatever the season is at the moment of the test.
  const Case cases[] = {
      {"UTC0", "UTC UTC +0000 +00:00 0", 0},
      {"EST5EDT,M3.2.0,M11.1.0", "EST EST -0500 -05:00 18000", 18000},
      {"IST-5:30", "IST IST +0530 +05:30 -19800", -19800},
      {"NST3:30NDT,M3.2.0,M11.1.0", "NST NST -0330 -03:30 12600", 12600},
      {"AEST-10AEDT,M10.1.0,M4.1.0/3", "AEST AES +1000 +10:00 -36000", -36000},
      // Daylight saving all year: the standard part of the rule still counts.
      {"EST5EDT,0/0,J365/25", "EST EST -0500 -05:00 18000", 18000},
  };
  const TimeValue june1 = At(2011, 6, 1);
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatTime("e T O P Z", june1), c.want) << c.zone;
    EXPECT_EQ(FormatTime("U", june1), std::to_string(june1 + c.offsetWest)) << c.zone;
  }
}

// With daylight saving all year, "I" gives 1 even for 1 January.
TEST(FormatTime, DaylightLetterAsksTheMachineNow) {
  {
    ScopedTimeZone zone("UTC0");
    EXPECT_EQ(FormatTime("I", At(2011, 6, 1)), "0");
  }
  {
    ScopedTimeZone zone("EST5EDT,0/0,J365/25");
    EXPECT_EQ(FormatTime("I", At(2011, 1, 1)), "1");
  }
}

TEST(FormatTime, ZoneWithoutNameLeavesItsNameLettersAsWritten) {
  // With no zone data, the name letters and "I" are copied as written, and "O" falls back to
  // +0000.
  ScopedTimeZone zone(":/nonexistent/zone");
  EXPECT_EQ(FormatTime("e T I O", At(2011, 6, 1)), "e T I +0000");
}

TEST(ParseRecordDate, ShapeCheckAndCalendarCarry) {
  struct Case {
    const char* text;
    char separator;
    const char* want;  // "l jS F Y H:i:s"
  };
  // The day and month must be two digits joined by "/", and the given separator must come before a
  // four-digit year. A day or month past its range carries into the next, 31/06 giving 1 July. A
  // good date lands at 00:00:01, so a result of 0 can only mean failure; trailing text, short
  // fields and years before 1970 are all refused.
  const Case cases[] = {
      {"05/06/2011", '/', "Sunday 5th June 2011 00:00:01"},
      {"31/06/2011", '/', "Friday 1st July 2011 00:00:01"},
      {"32/06/2011", '/', "Tuesday 31st May 2011 00:00:01"},
      {"00/06/2011", '/', "Tuesday 31st May 2011 00:00:01"},
      {"05/13/2011", '/', "Wednesday 5th January 2011 00:00:01"},
      {"01/01/1970", '/', "Thursday 1st January 1970 00:00:01"},
      {"05/06-2011", '-', "Sunday 5th June 2011 00:00:01"},
      {"01/01/2100", '/', "Friday 1st January 2100 00:00:01"},
      // No time value results: 0, shown as the first second of 1970.
      {"5/6/2011", '/', "Thursday 1st January 1970 00:00:00"},
      {"05/06/0000", '/', "Thursday 1st January 1970 00:00:00"},
      {"31/12/1969", '/', "Thursday 1st January 1970 00:00:00"},
      {"05-06-2011", '-', "Thursday 1st January 1970 00:00:00"},
      {"05/06/2011 ", '/', "Thursday 1st January 1970 00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatTime("l jS F Y H:i:s", ParseRecordDate(c.text, c.separator)), c.want) << c.text;
  }
  EXPECT_EQ(ParseRecordDate("5/6/2011", '/'), 0);
}

// The parsed date prints the same day whichever zone is set.
TEST(ParseRecordDate, SameDateInEveryZone) {
  for (const char* name : {"UTC0", "EST5EDT", "IST-5:30", "AEST-10AEDT,M10.1.0,M4.1.0/3"}) {
    ScopedTimeZone zone(name);
    EXPECT_EQ(FormatTime("l jS F Y", ParseRecordDate("05/06/2011", '/')), "Sunday 5th June 2011") << name;
  }
}

TEST(TimeValue, FieldsRoundTripOverCenturies) {
  // Every day from 1970 to past 2400, across leap days and century years.
  const TimeValue first = MakeTimeValue(1970, 1, 1, 0, 0, 0);
  // 1 January 1970 was a Thursday, 4 when counting from Sunday as 0, which matches "w" giving 0 on
  // Sunday 5 June 2011. 160000 days run past 2400, and 45296 seconds is 12:34:56.
  int expectedWeekday = 4;
  for (long long day = 0; day < 160000; ++day) {
    const TimeValue value = first + day * 86400 + 45296;
    const DateFields f = BreakTime(value);
    ASSERT_EQ(MakeTimeValue(static_cast<int>(f.year), f.month, f.day, f.hour, f.minute, f.second), value);
    ASSERT_EQ(f.dayOfWeek, expectedWeekday) << day;
    ASSERT_GE(f.day, 1);
    ASSERT_LE(f.day, DaysInMonth(f.year, f.month));
    // dayOfYear counts from 0: the days between 1 January and the value.
    ASSERT_EQ(f.dayOfYear, (MakeTimeValue(static_cast<int>(f.year), 1, 1, 0, 0, 0) - value) / -86400);
    ASSERT_EQ(f.hour * 3600 + f.minute * 60 + f.second, 45296);
    expectedWeekday = (expectedWeekday + 1) % 7;
  }
}

// Each field carries into its neighbour in both directions: month 13 is the next January, day 0
// the last day of the month before, hour 24 the next midnight, and times before 1970 go negative.
TEST(TimeValue, CarryIntoNeighbouringUnits) {
  EXPECT_EQ(MakeTimeValue(2011, 13, 1, 0, 0, 0), MakeTimeValue(2012, 1, 1, 0, 0, 0));
  EXPECT_EQ(MakeTimeValue(2011, 0, 1, 0, 0, 0), MakeTimeValue(2010, 12, 1, 0, 0, 0));
  EXPECT_EQ(MakeTimeValue(2012, 3, 0, 0, 0, 0), MakeTimeValue(2012, 2, 29, 0, 0, 0));
  EXPECT_EQ(MakeTimeValue(2011, 6, 1, 24, 0, 0), MakeTimeValue(2011, 6, 2, 0, 0, 0));
  EXPECT_EQ(MakeTimeValue(1970, 1, 1, 0, 0, 1), 1);
  EXPECT_EQ(MakeTimeValue(1969, 12, 31, 23, 59, 59), -1);
  EXPECT_EQ(FormatTime("d/m/Y H:i:s w", -1), "31/12/1969 23:59:59 3");
}

// CurrentTime is UTC seconds plus the zone's present offset: all-year EDT gives -14400. The +1
// allows the clock to tick between the two reads.
TEST(CurrentTime, CountsOnTheLocalClock) {
  struct Case {
    const char* zone;
    long long localMinusUtc;
  };
  const Case cases[] = {{"UTC0", 0}, {"IST-5:30", 19800}, {"EST5EDT,0/0,J365/25", -14400}};
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    const long long before = static_cast<long long>(std::time(nullptr));
    const long long shift = CurrentTime() - before;
    EXPECT_GE(shift, c.localMinusUtc) << c.zone;
    EXPECT_LE(shift, c.localMinusUtc + 1) << c.zone;
  }
}

// IsLeapYear returns 1 or 0 and keeps the century rule, so 1900 is common and 2000 leap. 111 takes
// "st".
TEST(Calendar, LeapYearsAndSuffixes) {
  EXPECT_EQ(IsLeapYear(2000), 1);
  EXPECT_EQ(IsLeapYear(2012), 1);
  EXPECT_EQ(IsLeapYear(1900), 0);
  EXPECT_EQ(IsLeapYear(2011), 0);
  EXPECT_EQ(OrdinalSuffix(111), "st");
  EXPECT_EQ(OrdinalSuffix(20), "th");
}

}  // namespace
}  // namespace vellumo
