// The administration page's list of entries: pages of the book newest first,
// a search over name, e-mail, address and text, ticking entries and
// deleting them together (each by its identity), and a locked book seen as
// visitors will see it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::EntryNames;
using vtest::Response;

// The entry numbers the list shows, in order.
std::vector<int> Listed(const std::string& body) {
  std::vector<int> numbers;
  const std::string mark = "type=\"checkbox\" name=\"e";
  for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
    const std::size_t value = body.find("value=\"", at) + 7;
    numbers.push_back(std::stoi(body.substr(value, body.find(':', value) - value)));
  }
  return numbers;
}

TEST(AdminList, PagesOfTheBookNewestFirst) {
  AdminBook book(25, "[Family]\nRecordsPerPage=10\n");
  struct Case {
    const char* query;
    int first;
    int last;
    bool newer;
    bool older;
  };
  const Case cases[] = {
      {"admin", 25, 16, false, true},
      {"admin&list=15", 15, 6, true, true},
      {"admin&list=3", 3, 1, true, false},
      {"admin&list=999", 25, 16, false, true},
  };
  for (const Case& c : cases) {
    Response out = book.get(c.query);
    std::vector<int> expected;
    for (int n = c.first; n >= c.last; --n) expected.push_back(n);
    EXPECT_EQ(Listed(out.body), expected) << c.query;
    EXPECT_EQ(out.body.find(">Newer entries</a>") != std::string::npos, c.newer) << c.query;
    EXPECT_EQ(out.body.find(">Older entries</a>") != std::string::npos, c.older) << c.query;
  }
}

TEST(AdminList, SearchFindsNameEmailAddressAndText) {
  AdminBook book(0, "[Family]\nRecordsPerPage=2\n");
  std::string data;
  const char* names[] = {"Ann", "Bob", "Cid", "Dora", "Eve"};
  for (int n = 0; n < 5; ++n) {
    vtest::StoredEntry entry = vtest::NumberedEntry(n + 1);
    entry.name = names[n];
    entry.email = n == 1 ? "bob@Example.org" : "";
    entry.ip = n == 2 ? "10.9.8.7" : "192.168.1.20";
    entry.message = n == 3 ? "We met at the MILL" : "Hello";
    data += vtest::RecordOf(entry);
  }
  book.box.writeFile("Family.dat", data);
  struct Case {
    const char* search;
    std::vector<int> listed;
    const char* found;
  };
  const Case cases[] = {
      {"ann", {1}, "1 entry found"},
      {"EXAMPLE.ORG", {2}, "1 entry found"},
      {"10.9.8", {3}, "1 entry found"},
      {"mill", {4}, "1 entry found"},
      {"hello", {5, 3}, "4 entries found"},
      {"nobody", {}, "0 entries found"},
      {"We+met", {4}, "1 entry found"},
  };
  for (const Case& c : cases) {
    Response out = book.get(std::string("admin&q=") + c.search);
    EXPECT_EQ(Listed(out.body), c.listed) << c.search;
    EXPECT_NE(out.body.find(c.found), std::string::npos) << c.search;
  }
  // The next page of what a search found.
  EXPECT_EQ(Listed(book.get("admin&q=hello&list=3").body), (std::vector<int>{2, 1}));
}

// Ticked entries are named on a confirmation page, and go together once it
// is confirmed; an entry gone meanwhile is said so, and nothing else goes.
TEST(AdminList, TickedEntriesAreDeletedTogether) {
  AdminBook book(5, "[Family]\nRecordCount=5\n");
  const std::string listPage = book.get("admin").body;
  const std::string token = vtest::TokenOn(listPage.substr(listPage.find("&delete&selected")));
  auto entryValue = [&listPage](int number) {
    const std::string mark = "value=\"" + std::to_string(number) + ":";
    const std::size_t at = listPage.find(mark) + 7;
    return listPage.substr(at, listPage.find('"', at) - at);
  };
  Response asked = book.postSigned("admin&delete&selected",
                                   {{"e1", entryValue(4)}, {"e3", entryValue(2)}}, token);
  EXPECT_NE(asked.body.find("Click to confirm deletion of 2 entries in \"Family\""),
            std::string::npos);
  EXPECT_NE(asked.body.find("by Visitor 4"), std::string::npos);
  EXPECT_NE(asked.body.find("by Visitor 2"), std::string::npos);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")),
            "Visitor 1,Visitor 2,Visitor 3,Visitor 4,Visitor 5");

  const std::string action = vtest::FormAction(asked.body);
  Response done = book.postSigned(action.substr(action.find('&') + 1),
                                   {{"e1", entryValue(4)}, {"e2", entryValue(2)}},
                                   vtest::TokenOn(asked.body));
  EXPECT_NE(vtest::LocationOf(done).find("&done=deletedall"), std::string::npos);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 3,Visitor 5");
  EXPECT_NE(book.follow(done).body.find("The selected entries were deleted"), std::string::npos);

  // The same confirmation again: those entries are gone, nothing else goes.
  Response again = book.postSigned(action.substr(action.find('&') + 1),
                                    {{"e1", entryValue(4)}, {"e2", entryValue(2)}},
                                    vtest::TokenOn(asked.body));
  EXPECT_NE(vtest::LocationOf(again).find("&done=gone"), std::string::npos);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 3,Visitor 5");
}

// The administrator sees a locked book as visitors will once it is back;
// visitors still see it offline.
TEST(AdminList, ALockedBookCanBeSeenAsVisitorsWillSeeIt) {
  AdminBook book(3, "[Family]\nLocked=True\n");
  Response preview = book.get("admin&preview");
  EXPECT_EQ(preview.exitStatus, 0);
  EXPECT_NE(preview.body.find("Visitor 3"), std::string::npos);
  EXPECT_EQ(preview.body.find("offline"), std::string::npos);
  EXPECT_NE(book.get("", "10.0.0.9").body.find("temporarily offline"), std::string::npos);
  // Only the administrator's addresses.
  EXPECT_EQ(book.get("admin&preview", "10.0.0.9").exitStatus, 1);
}

}  // namespace
