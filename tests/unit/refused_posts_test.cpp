#include "support/refused_posts.h"

#include <gtest/gtest.h>

#include <string>

#include "render/refused_posts.h"
#include "scratch_dir.h"
#include "text/output.h"

namespace vellumo {
namespace {

std::string Line(const std::string& date, const std::string& time, const std::string& event,
                 const std::string& detail = "TestAgent/1.0") {
  return "\"" + date + "\",\"" + time + "\",\"10.0.0.9\",\"" + event + "\",\"" + detail + "\"\r\n";
}

// 2011-06-08 14:03:09 on the local clock: the week counted runs from
// 2011-06-01 14:03:10 on.
const TimeValue kNow = MakeTimeValue(2011, 6, 8, 14, 3, 9);

TEST(RefusedPosts, CountsTheWeeksRefusalsByReason) {
  const std::string log =
      Line("2011/06/01", "14:03:09", "POST: Too Many Links", "12 links") +  // a week old: out
      Line("2011/06/01", "14:03:10", "POST: Too Many Links", "4 links") +
      Line("2011/06/05", "09:00:00", "POST: Honeypot") +
      Line("2011/06/05", "09:00:01", "New-Entry") +                         // not a refusal
      Line("2011/06/06", "10:00:00", "IP-Banned") +                         // no post refused
      // A detail with quotes and a line break inside stays one value.
      Line("2011/06/06", "10:00:01", "Keyword-Blocked-IP", "say \"\"viagra\r\n\"\"") +
      Line("2011/06/07", "11:00:00", "POST: NAME Value is Empty") +
      Line("2011/06/07", "11:00:01", "POST: Missing NAME Value") +
      Line("2011/06/07", "11:00:02", "POST: Honeypot") +
      "\"* Log reached 1048576 bytes (cleared) *\",\"\",\"\"\r\n" +  // an older version's
      Line("2011-06-07", "11:00:03", "POST: Honeypot") +                  // a date of no shape
      "half a line, \"unclosed\r\n";
  const RefusedPosts counted = CountRefusedPosts(log, kNow, 7);
  // Fed a byte at a time, as pieces of the file come, the count is the same.
  RefusedPostCounter pieces(kNow, 7);
  for (char c : log) pieces.Feed(std::string_view(&c, 1));
  EXPECT_EQ(pieces.Finish().total, 6);
  EXPECT_EQ(counted.days, 7);
  EXPECT_EQ(counted.total, 6);
  ASSERT_EQ(counted.byReason.size(), 4u);
  // In the table's order, whatever the log's.
  EXPECT_EQ(counted.byReason[0].reason, "hidden field filled in");
  EXPECT_EQ(counted.byReason[0].count, 2);
  EXPECT_EQ(counted.byReason[1].reason, "too many links");
  EXPECT_EQ(counted.byReason[1].count, 1);
  EXPECT_EQ(counted.byReason[2].reason, "banned keyword");
  EXPECT_EQ(counted.byReason[3].reason, "no name");
  EXPECT_EQ(counted.byReason[3].count, 2);

  Output out;
  PrintRefusedPosts(out, counted);
  EXPECT_EQ(out.text(),
            "<p class=refused>Posts refused in the last 7 days: 6 (hidden field filled in: 2, "
            "too many links: 1, banned keyword: 1, no name: 2)</p>\n");
}

TEST(RefusedPosts, NoneIsSaid) {
  const RefusedPosts counted = CountRefusedPosts("", kNow, 7);
  EXPECT_EQ(counted.total, 0);
  Output out;
  PrintRefusedPosts(out, counted);
  EXPECT_EQ(out.text(), "<p class=refused>Posts refused in the last 7 days: none</p>\n");
}

// The log's previous file is read when the week reaches back into it: when
// the log itself holds no line from before the week.
TEST(RefusedPosts, TheWeekReachesIntoTheLogsPreviousFile) {
  ScratchDir box;
  const std::string log = box.path("Family.csv");
  box.write("Family.csv.1", Line("2011/05/20", "09:00:00", "POST: Honeypot") +  // out
                                Line("2011/06/02", "09:00:00", "POST: Honeypot") +
                                Line("2011/06/03", "09:00:00", "POST: Rate Limit"));
  EXPECT_EQ(CountRefusedPostsInLog(log, kNow, 7).total, 2);  // no log: the previous file alone
  box.write("Family.csv", Line("2011/06/04", "09:00:00", "New-Entry") +
                              Line("2011/06/05", "09:00:00", "POST: Honeypot"));
  const RefusedPosts counted = CountRefusedPostsInLog(log, kNow, 7);
  EXPECT_EQ(counted.total, 3);
  ASSERT_EQ(counted.byReason.size(), 2u);
  EXPECT_EQ(counted.byReason[0].count, 2);

  // A log that begins before the week holds all of it.
  box.write("Family.csv", Line("2011/06/01", "09:00:00", "New-Entry") +
                              Line("2011/06/05", "09:00:00", "POST: Honeypot"));
  EXPECT_EQ(CountRefusedPostsInLog(log, kNow, 7).total, 1);
}

}  // namespace
}  // namespace vellumo
