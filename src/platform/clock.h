#pragma once
// The machine's clock and time zone, as the C library sees them. Every call
// sets the zone up afresh from `TZ` (or the system's zone when it is unset),
// so a change of `TZ` takes effect at the next call.
#include <cstdint>
#include <string>

namespace vellumo {

// The local wall-clock date and time, to the second.
struct LocalClockFields {
  int year = 1970;
  int month = 1;  // 1 ... 12
  int day = 1;    // 1 ... 31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// What the zone letters of the date formatter need to know about the zone.
struct TimeZoneFacts {
  std::string standardName;           // the standard-time name; empty when the zone has none
  std::int64_t standardOffsetWest = 0;  // seconds west of UTC, daylight saving not included
  bool daylightNow = false;           // daylight-saving time is in effect at this moment
};

LocalClockFields ReadLocalClock();
// Seconds since 1970-01-01 00:00:00 UTC: for ages and time limits, which
// must not jump when the local clock changes to or from daylight saving.
std::int64_t CurrentEpochSeconds();
// The millisecond part (0 ... 999) of the current time: the seed of last
// resort for the random generators.
int CurrentMilliseconds();
TimeZoneFacts ReadTimeZone();

// The offset from UTC, in seconds east, that the local zone had at the local
// wall-clock date and time: +3600 for a summer afternoon in London, -18000
// for a winter one in New York. A wall-clock time that the clock skipped (the
// hour lost when daylight saving starts) or showed twice (the hour repeated
// when it ends) takes the offset in force just before that change: a skipped
// time is read as a clock not yet put forward, a repeated one as the first of
// its two moments.
std::int64_t LocalOffsetAt(const LocalClockFields& wallClock);

}  // namespace vellumo
