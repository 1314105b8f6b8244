// Times what a request does to a book of the current format: a page view,
// deleting one entry, the day's first post with its backup, and a signer
// lookup. Not a test: scripts/bench-book3.sh runs it on a book of 10 entries
// and one of 1,000,000 and prints the ratios.
//
//   book_bench make directory entries
//   book_bench time directory entries
//
// "make" writes the book straight in frames (a few seconds for a million
// entries) and pays the one-off costs: the first backup, which copies the
// whole log, and the first signer lookup, which makes the signer index. The
// script flushes everything to the disk before "time", so that the writing
// of the large book does not weigh on what is timed. Each line printed is
// "name microseconds", the median of the rounds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "store/book.h"
#include "store/book_log.h"
#include "store/log_builder.h"

namespace {

using namespace vellumo;
using Clock = std::chrono::steady_clock;

constexpr const char* kSentences[] = {
    "Lovely site, thank you for sharing it.",
    "We found you through a friend and spent the whole evening reading.",
    "Greetings from the other side of the river!",
    "The photographs of the old mill brought back memories of my grandfather.",
    "Keep up the good work - see you at the next meeting.",
    "Is the recipe for the plum cake still on the page somewhere?",
};
constexpr int kSentenceCount = sizeof kSentences / sizeof kSentences[0];
constexpr std::int64_t kStart = 1262336400;  // 1 January 2010, 09:00 UTC
// Posts made on each day between two timed first posts of a day.
constexpr int kPostsPerDay = 100;

Entry EntryNumber(long n) {
  Entry entry;
  entry.identity = NewIdentity();
  entry.time = kStart + n * 3600;
  entry.address = "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) +
                  "." + std::to_string(n % 256);
  entry.name = "Visitor " + std::to_string(n);
  if (n % 3 == 0) entry.email = "visitor" + std::to_string(n) + "@example.org";
  entry.message = "Entry number " + std::to_string(n) + ". ";
  for (long i = 0; i <= n % 4; ++i) entry.message += kSentences[(n + i) % kSentenceCount] + std::string(" ");
  if (n % 5 == 0) entry.message += "\nMore at http://www.example.org/pages/" + std::to_string(n);
  return entry;
}

bool MakeBook(const BookPaths& paths, long entries) {
  LogBuilder out(paths.log, paths.index);
  if (!out.Start(NewGeneration(), 0)) return false;
  for (long n = 1; n <= entries; ++n) {
    if (!out.Add(EntryFrame(EntryNumber(n), static_cast<std::uint64_t>(n)))) return false;
  }
  return out.Finish();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// The median time of one call, in microseconds, over rounds calls.
double Time(int rounds, const std::function<void(int)>& work) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const Clock::time_point started = Clock::now();
    work(round);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - started).count());
  }
  return Median(times);
}

BookOptions OnDay(int day) {
  BookOptions options;
  options.dailyBackups = 7;
  options.today = MakeTimeValue(2026, 1, 1, 12, 0, 0) + static_cast<TimeValue>(day) * 86400;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc == 4 ? argv[1] : "";
  if (mode != "make" && mode != "time") {
    std::fputs("usage: book_bench make|time directory entries\n", stderr);
    return 2;
  }
  const std::string dataPath = std::string(argv[2]) + "/Book.dat";
  const long entries = std::strtol(argv[3], nullptr, 10);
  const Book first(dataPath, OnDay(0));
  if (mode == "make") {
    if (!MakeBook(PathsOf(dataPath), entries)) {
      std::perror(dataPath.c_str());
      return 1;
    }
    first.Append(EntryNumber(entries + 1));  // the first backup: a copy of the whole log
    first.HasSigner("192.0.2.1", "");        // makes the signer index
    for (int n = 0; n < kPostsPerDay; ++n) first.Append(EntryNumber(entries + 2 + n));
    return 0;
  }
  const double page = Time(2000, [&](int) { first.ReadPage(0, 10); });
  const double middle = Time(2000, [&](int round) {
    first.ReadPage(static_cast<int>(std::max(1L, entries / 2 - round)), 10);
  });
  const double count = Time(2000, [&](int) { first.Count(); });
  const double signer = Time(2000, [&](int round) {
    first.HasSigner("10.200." + std::to_string(round / 256 % 256) + "." + std::to_string(round % 256), "");
  });
  // A different entry each round, from the middle of the book.
  const double deletion = Time(50, [&](int round) {
    const EntryPage shown = first.ReadPage(static_cast<int>(std::max(1L, entries / 2)) - round, 1);
    if (shown.entries.empty()) return;
    first.Delete({EntryRef{shown.entries[0].number, shown.entries[0].identity}});
  });
  // Each round a new day: the first post copies the day before's posts.
  std::vector<double> firstPosts;
  long next = entries + 2 + kPostsPerDay;
  for (int day = 1; day <= 20; ++day) {
    const Book today(dataPath, OnDay(day));
    firstPosts.push_back(Time(1, [&](int) { today.Append(EntryNumber(next++)); }));
    for (int n = 1; n < kPostsPerDay; ++n) today.Append(EntryNumber(next++));
  }
  const double plainPost = Time(50, [&](int) { first.Append(EntryNumber(next++)); });
  std::printf("page %.1f\nmiddle_page %.1f\ncount %.1f\nsigner_lookup %.1f\n", page, middle, count,
              signer);
  std::printf("delete_one %.1f\nfirst_post_of_day %.1f\npost %.1f\n", deletion,
              Median(firstPosts), plainPost);
  return 0;
}
