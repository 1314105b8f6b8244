/*
 * Sleeps for a number of seconds or milliseconds, both converted to milliseconds and waited out
 * with nanosleep.
 */
#include "platform/process.h"

#include <time.h>

#include <cerrno>
#include <cstdlib>

#include "text/output.h"

namespace vellumo {
namespace {

void SleepFor(long long milliseconds) {
  if (milliseconds <= 0) return;
  timespec remaining{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>((milliseconds % 1000) * 1000000)};
  // On EINTR nanosleep leaves the unslept time in remaining, so the loop waits out only what is
  // left.
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace

void SleepSeconds(int seconds) { SleepFor(seconds * 1000LL); }

void SleepMilliseconds(int milliseconds) { SleepFor(milliseconds); }

}  // namespace vellumo
