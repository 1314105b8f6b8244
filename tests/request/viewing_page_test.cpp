// Viewing a book: what a visitor's request shows, from a new book to one of
// many pages.
#include <gtest/gtest.h>

#include <string>

#include "book_fixture.h"
#include "request_harness.h"

namespace {

using vtest::BookOf;
using vtest::ErrorPage;
using vtest::Ini;
using vtest::Response;
using vtest::Sandbox;

constexpr const char* kPageStandIn = "Error: The guestbook page cannot be shown yet";

TEST(Viewing, BookWithoutEntriesGetsTheWelcomeRecordOnFirstView) {
  Sandbox box;
  box.writeFile("Family.dat", "");
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=0\n"));
  Response out = box.get("book=Family&pos=999");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, ErrorPage("/css/Family.css", kPageStandIn));
  const std::string data = box.readFile("Family.dat");
  ASSERT_EQ(data.size(), vtest::kRecordSize);
  EXPECT_EQ(data.substr(0, 18), "01/06/201114:03:09");
  EXPECT_EQ(data.substr(18, 10), std::string("127.0.0.1") + '\0');
  EXPECT_NE(box.readFile("Vellumo.ini").find("RecordCount=1\r\n"), std::string::npos);

  // Only once: the second view finds the entry.
  box.get("book=Family");
  EXPECT_EQ(box.readFile("Family.dat").size(), vtest::kRecordSize);
}

TEST(Viewing, OverlongBookNameIsRefusedAsTooLongAPath) {
  Sandbox box;
  Response out = box.get("book=" + std::string(1000, 'a') + "&pos=last");
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.body, ErrorPage("", "Error: A file path of this guestbook would be longer "
                                    "than 260 characters"));
}

}  // namespace
