#pragma once
// How many posts a book refused lately, and why: counted from the book's
// event log, where every refusal of a post is one line with its event. The
// administration page shows the counts, so that the administrator sees what
// the defences stop (and whether they stop people) without opening the log.
#include <string>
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

// The same count fed piece by piece, as the log is read: a page never holds
// more of the log than one line. A line longer than kMaxCountedLine is
// passed over (no refusal writes one). Several files can be fed one after
// the other, each ended with EndFile.
class RefusedPostCounter {
 public:
  RefusedPostCounter(TimeValue now, int days);
  void Feed(std::string_view bytes);
  // Counts a last line without a line end, so that it never joins the
  // next file's first.
  void EndFile();
  // Whether no line fed so far was written before the days counted: the
  // lines before them, if any, are in an earlier file.
  bool WantsEarlierLines() const { return !sawEarlierLine_; }
  RefusedPosts Finish();

 private:
  void CountLine(std::string_view line);
  void Take(std::string_view bytes);

  std::string since_;  // the first moment not counted, as LoggedMoment writes it
  bool sawEarlierLine_ = false;
  RefusedPosts counted_;
  std::vector<RefusalReasonCount> reasons_;
  std::string line_;         // the line read so far
  bool inQuotes_ = false;
  bool overlong_ = false;
};

constexpr std::size_t kMaxCountedLine = 64 * 1024;

// The count of the book's event log: the log file, and also its previous
// file (support/event_log.h) when the log holds no line from before the
// days counted, so that the days reach back into it. Each file is read a
// piece at a time; a missing file holds no lines.
RefusedPosts CountRefusedPostsInLog(const std::string& logPath, TimeValue now, int days);

}  // namespace vellumo
