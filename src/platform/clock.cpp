// The Linux side of the clock: clock_gettime for the instant, localtime_r for
// the local fields and the zone. time_t is 64 bits wide here, so nothing in
// this file stops in 2038.
#include "platform/clock.h"

#include <time.h>

#include <array>

namespace vellumo {
namespace {

static_assert(sizeof(time_t) >= 8, "the clock needs a 64-bit time_t to run past 2038");

constexpr time_t kSecondsPerDay = 86400;
// From a moment of 1 January to the same moment of 1 July in a common year; a
// day more or less does not matter, only the season does.
constexpr time_t kJanuaryToJuly = 181 * kSecondsPerDay;

timespec ReadRealTime() {
  timespec now{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0) now = timespec{};
  return now;
}

tm LocalFieldsOf(time_t instant) {
  tm fields{};
  if (localtime_r(&instant, &fields) == nullptr) fields = tm{};
  return fields;
}

// The wall-clock fields counted as seconds from 1970 as though they were UTC:
// the instant they would be in a zone at offset 0.
time_t WallClockSeconds(const LocalClockFields& wallClock) {
  tm fields{};
  fields.tm_year = wallClock.year - 1900;
  fields.tm_mon = wallClock.month - 1;
  fields.tm_mday = wallClock.day;
  fields.tm_hour = wallClock.hour;
  fields.tm_min = wallClock.minute;
  fields.tm_sec = wallClock.second;
  return timegm(&fields);
}

long OffsetAt(time_t instant) { return LocalFieldsOf(instant).tm_gmtoff; }

}  // namespace

LocalClockFields ReadLocalClock() {
  tzset();
  tm now = LocalFieldsOf(ReadRealTime().tv_sec);
  LocalClockFields fields;
  fields.year = now.tm_year + 1900;
  fields.month = now.tm_mon + 1;
  fields.day = now.tm_mday;
  fields.hour = now.tm_hour;
  fields.minute = now.tm_min;
  fields.second = now.tm_sec;
  return fields;
}

std::int64_t CurrentEpochSeconds() { return static_cast<std::int64_t>(ReadRealTime().tv_sec); }

int CurrentMilliseconds() {
  return static_cast<int>(ReadRealTime().tv_nsec / 1000000 % 1000);
}

// The standard offset is the one in force at some moment outside daylight
// saving: now if daylight saving is off, else this year's January or July,
// whichever is the winter of the zone. A zone whose every moment is daylight
// saving falls back on the names and offset tzset derives from the rule.
TimeZoneFacts ReadTimeZone() {
  tzset();
  const time_t now = ReadRealTime().tv_sec;
  const tm nowFields = LocalFieldsOf(now);
  const time_t januaryFirst = now - nowFields.tm_yday * kSecondsPerDay;
  const std::array<time_t, 3> candidates = {now, januaryFirst, januaryFirst + kJanuaryToJuly};

  TimeZoneFacts facts;
  facts.daylightNow = nowFields.tm_isdst > 0;
  facts.standardName = tzname[0] != nullptr ? tzname[0] : "";
  facts.standardOffsetWest = timezone;
  for (time_t candidate : candidates) {
    const tm fields = LocalFieldsOf(candidate);
    if (fields.tm_isdst > 0) continue;
    facts.standardName = fields.tm_zone != nullptr ? fields.tm_zone : "";
    facts.standardOffsetWest = -fields.tm_gmtoff;
    break;
  }
  return facts;
}

// mktime with tm_isdst = -1 would answer too, but what it gives for a skipped
// or repeated time differs between C libraries and zones. So the offsets in
// force a day before and a day after are tried instead: every instant that
// can show this wall-clock time lies between them, and no zone changes its
// offset twice within two days. An offset is the answer when the instant it
// gives does show that offset; when both do, the time was shown twice and the
// earlier moment (the offset before the change) is taken; when neither does,
// the clock skipped it, and the offset before the change is taken as well.
std::int64_t LocalOffsetAt(const LocalClockFields& wallClock) {
  tzset();
  const time_t wall = WallClockSeconds(wallClock);
  const long before = OffsetAt(wall - kSecondsPerDay);
  const long after = OffsetAt(wall + kSecondsPerDay);
  auto shows = [wall](long offset) { return OffsetAt(wall - offset) == offset; };
  if (shows(before)) return before;
  if (shows(after)) return after;
  return before;
}

}  // namespace vellumo
