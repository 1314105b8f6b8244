#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "scoped_time_zone.h"
#include "support/time_format.h"

namespace vellumo {
namespace {

LocalClockFields Wall(int year, int month, int day, int hour, int minute, int second) {
  LocalClockFields fields;
  fields.year = year;
  fields.month = month;
  fields.day = day;
  fields.hour = hour;
  fields.minute = minute;
  fields.second = second;
  return fields;
}

// The zone spelt as a POSIX rule, and by name when the database has it.
std::vector<std::string> Spellings(const char* rule, const char* name) {
  std::vector<std::string> zones = {rule};
  if (std::filesystem::exists(std::string("/usr/share/zoneinfo/") + name)) zones.push_back(name);
  return zones;
}

struct OffsetCase {
  LocalClockFields wall;
  long long east;
};

void ExpectOffsets(const std::vector<std::string>& zones, const std::vector<OffsetCase>& cases) {
  for (const std::string& zone : zones) {
    ScopedTimeZone tz(zone.c_str());
    for (const OffsetCase& c : cases) {
      EXPECT_EQ(LocalOffsetAt(c.wall), c.east)
          << zone << " " << c.wall.year << "-" << c.wall.month << "-" << c.wall.day << " "
          << c.wall.hour << ":" << c.wall.minute << ":" << c.wall.second;
    }
  }
}

// London puts its clocks forward at 01:00 on 27 March 2011 and back at 02:00
// on 30 October 2011. 01:30 on the first day never showed; 01:30 on the
// second showed twice. Both take the offset in force before the change.
TEST(LocalOffsetAt, LondonEitherSideOfBothChanges) {
  ExpectOffsets(Spellings(kLondonRule, "Europe/London"),
                {
                    {Wall(2011, 1, 15, 12, 0, 0), 0},
                    {Wall(2011, 3, 27, 0, 59, 59), 0},
                    {Wall(2011, 3, 27, 1, 30, 0), 0},  // skipped
                    {Wall(2011, 3, 27, 2, 0, 0), 3600},
                    {Wall(2011, 6, 5, 14, 3, 9), 3600},
                    {Wall(2011, 10, 30, 0, 59, 59), 3600},
                    {Wall(2011, 10, 30, 1, 30, 0), 3600},  // repeated
                    {Wall(2011, 10, 30, 2, 0, 0), 0},
                    {Wall(2011, 12, 31, 23, 59, 59), 0},
                });
}

TEST(LocalOffsetAt, NewYorkEitherSideOfBothChanges) {
  ExpectOffsets(Spellings(kNewYorkRule, "America/New_York"),
                {
                    {Wall(2011, 3, 13, 1, 59, 59), -18000},
                    {Wall(2011, 3, 13, 2, 30, 0), -18000},  // skipped
                    {Wall(2011, 3, 13, 3, 0, 0), -14400},
                    {Wall(2011, 11, 6, 0, 59, 59), -14400},
                    {Wall(2011, 11, 6, 1, 30, 0), -14400},  // repeated
                    {Wall(2011, 11, 6, 2, 0, 0), -18000},
                });
}

TEST(LocalOffsetAt, ZonesWithoutDaylightSaving) {
  ExpectOffsets({"UTC0"}, {{Wall(2011, 6, 5, 14, 3, 9), 0}, {Wall(2040, 1, 1, 0, 0, 0), 0}});
  ExpectOffsets({"IST-5:30"}, {{Wall(2011, 6, 5, 14, 3, 9), 19800}});
}

TEST(FormatIsoDateTime, OffsetsEastAndWest) {
  const TimeValue value = MakeTimeValue(2011, 6, 5, 14, 3, 9);
  struct Case {
    long long east;
    const char* want;
  };
  const Case cases[] = {
      {3600, "2011-06-05T14:03:09+01:00"},
      {0, "2011-06-05T14:03:09+00:00"},
      {-18000, "2011-06-05T14:03:09-05:00"},
      {19800, "2011-06-05T14:03:09+05:30"},
      {-9000, "2011-06-05T14:03:09-02:30"},
      // Monrovia's -0:44:30 cannot be written: the same moment in UTC.
      {-2670, "2011-06-05T14:47:39Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatIsoDateTime(value, c.east), c.want) << c.east;
}

TEST(FormatLocalIsoDateTime, TakesTheOffsetOfThatDayNotOfToday) {
  ScopedTimeZone tz(kLondonRule);
  EXPECT_EQ(FormatLocalIsoDateTime(MakeTimeValue(2011, 1, 5, 9, 0, 0)),
            "2011-01-05T09:00:00+00:00");
  EXPECT_EQ(FormatLocalIsoDateTime(MakeTimeValue(2011, 6, 5, 14, 3, 9)),
            "2011-06-05T14:03:09+01:00");
}

TEST(ParseRecordDateTime, DateAndTimeFields) {
  EXPECT_EQ(ParseRecordDateTime("05/06/2011", "14:03:09"), MakeTimeValue(2011, 6, 5, 14, 3, 9));
  // A time the program did not write counts as midnight; a date it cannot
  // read is 1 January 1970, as the page shows it.
  EXPECT_EQ(ParseRecordDateTime("05/06/2011", "2pm"), MakeTimeValue(2011, 6, 5, 0, 0, 0));
  EXPECT_EQ(ParseRecordDateTime("5/6/2011", "14:03:09"), MakeTimeValue(1970, 1, 1, 14, 3, 9));
}

}  // namespace
}  // namespace vellumo
