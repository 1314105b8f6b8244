#pragma once
// Sets TZ for one test and puts the previous value back afterwards, so no
// result depends on the machine's own zone.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace vellumo {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) previous_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (previous_)
      setenv("TZ", previous_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> previous_;
};

// The zones the tests use, as POSIX rules, so that they hold on a machine
// without the time-zone database; the named zones are tried as well where
// the database is installed.
constexpr const char* kLondonRule = "GMT0BST,M3.5.0/1,M10.5.0";
constexpr const char* kNewYorkRule = "EST5EDT,M3.2.0,M11.1.0";

}  // namespace vellumo
