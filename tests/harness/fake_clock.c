/* A stand-in for the system clock, preloaded into the program by the request
 * harness. When VELLUMO_TEST_NOW holds "seconds[.milliseconds]" since 1970
 * (UTC), the real-time clock reads that instant; every other clock, and the
 * real-time clock without the variable, is passed through. The program itself
 * knows nothing of this: the tests fix the time from outside. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/time.h>
#include <time.h>

static int fake_now(struct timespec* ts) {
  const char* text = getenv("VELLUMO_TEST_NOW");
  if (text == NULL || *text == '\0') return 0;
  char* end = NULL;
  long long seconds = strtoll(text, &end, 10);
  long millis = 0;
  if (end != NULL && *end == '.') millis = strtol(end + 1, NULL, 10) % 1000;
  ts->tv_sec = (time_t)seconds;
  ts->tv_nsec = millis * 1000000L;
  return 1;
}

int clock_gettime(clockid_t clock, struct timespec* ts) {
  if ((clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE) && ts != NULL && fake_now(ts)) {
    return 0;
  }
  int (*real)(clockid_t, struct timespec*) =
      (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return real(clock, ts);
}

int gettimeofday(struct timeval* tv, void* tz) {
  struct timespec ts;
  if (tv != NULL && fake_now(&ts)) {
    tv->tv_sec = ts.tv_sec;
    tv->tv_usec = ts.tv_nsec / 1000;
    return 0;
  }
  int (*real)(struct timeval*, void*) =
      (int (*)(struct timeval*, void*))dlsym(RTLD_NEXT, "gettimeofday");
  return real(tv, tz);
}

time_t time(time_t* out) {
  struct timespec ts;
  if (!fake_now(&ts)) clock_gettime(CLOCK_REALTIME, &ts);
  if (out != NULL) *out = ts.tv_sec;
  return ts.tv_sec;
}
