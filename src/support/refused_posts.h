#pragma once
// How many posts a book refused lately, and why: counted from the book's
// event log, where every refusal of a post is one line with its event. The
// administration page shows the counts, so that the administrator sees what
// the defences stop (and whether they stop people) without opening the log.
#include <string_view>
#include <vector>

#include "support/time_format.h"

namespace vellumo {

// How far back the administration page counts.
constexpr int kRefusedPostDays = 7;

struct RefusalReasonCount {
  std::string_view reason;  // in words, for the page
  int count = 0;
};

struct RefusedPosts {
  int days = kRefusedPostDays;
  int total = 0;
  // The reasons with at least one refusal, in a fixed order.
  std::vector<RefusalReasonCount> byReason;
};

// Counts the log lines (the CSV the event log writes: date "Y/m/d", time
// "H:i:s", address, event, ...) whose event is a refusal of a post and
// whose date and time lie within the days before now (both on the local
// clock). Lines of any other shape are passed over.
RefusedPosts CountRefusedPosts(std::string_view logText, TimeValue now, int days);

}  // namespace vellumo
