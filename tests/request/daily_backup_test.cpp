// Dated copies of a data file: the first post of a day keeps the file as it
// stood under the day's name, later posts that day leave the copy alone, and
// only the newest DailyBackups copies stay.
#include <gtest/gtest.h>

#include "posting_fixture.h"

namespace {

using namespace vtest;

constexpr long long kDay = 24 * 60 * 60;

Response PostOn(const SignedBook& book, long long day, const std::string& name) {
  Request request = FormPost(EntryForm(name, "", "Hello"));
  request.now = std::to_string(kDefaultNow + day * kDay);
  return book.run(request);
}

TEST(DailyBackup, FirstPostOfADayKeepsTheBookAsItStood) {
  SignedBook book("[Config]\nDailyBackups=2\n");
  const std::string before = book.data();
  ASSERT_EQ(PostOn(book, 0, "First").exitStatus, 0);
  ASSERT_EQ(PostOn(book, 0, "Second").exitStatus, 0);
  EXPECT_EQ(book.box.readFile("Family.2011-06-01.bak"), before);

  const std::string dayTwo = book.data();
  ASSERT_EQ(PostOn(book, 1, "Third").exitStatus, 0);
  EXPECT_EQ(book.box.readFile("Family.2011-06-02.bak"), dayTwo);

  ASSERT_EQ(PostOn(book, 2, "Fourth").exitStatus, 0);
  EXPECT_FALSE(book.box.exists("Family.2011-06-01.bak"));
  EXPECT_TRUE(book.box.exists("Family.2011-06-02.bak"));
  EXPECT_TRUE(book.box.exists("Family.2011-06-03.bak"));
}

TEST(DailyBackup, NoneWhenTurnedOff) {
  SignedBook off("[Config]\nDailyBackups=0\n");
  ASSERT_EQ(PostOn(off, 0, "First").exitStatus, 0);
  ASSERT_EQ(PostOn(off, 1, "Second").exitStatus, 0);
  for (const std::string& name : off.box.files()) {
    EXPECT_EQ(name.find(".2011-"), std::string::npos) << name;
  }
}

}  // namespace
