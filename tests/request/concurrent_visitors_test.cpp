// Many visitors at once, as real processes: posts and views together never
// meet an offline or busy page, every entry is stored exactly once, and each
// poster's page shows the poster's own entry first, whatever the others
// posted meanwhile. The administrator's lock holds while they read.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "admin_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::Request;
using vtest::Response;

constexpr int kVisitors = 6;
constexpr int kPostsEach = 8;

// The name of the first entry a guestbook page shows.
std::string FirstShown(const std::string& body) {
  const std::string mark = "Name</td><td class=cellback width=\"500\">";
  const std::size_t at = body.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t start = at + mark.size();
  return body.substr(start, body.find('<', start) - start);
}

TEST(ConcurrentVisitors, PostsAndViewsAtOnceLoseNothing) {
  // Each visitor signs more often than the rate limit lets one address.
  vtest::SignedBook book("[Family]\nRecordCount=3\n[Config]\nSleepDelay=0\nPostLimit=0\n");
  std::vector<std::vector<std::string>> problems(kVisitors);
  std::vector<std::thread> visitors;
  for (int v = 0; v < kVisitors; ++v) {
    visitors.emplace_back([&, v] {
      const std::string address = "10.0." + std::to_string(v) + ".9";
      for (int p = 0; p < kPostsEach; ++p) {
        const std::string name = "V" + std::to_string(v) + "-" + std::to_string(p);
        Response posted =
            book.follow(book.post(vtest::EntryForm(name, "", "Hello from " + name), address), address);
        if (posted.exitStatus != 0 || FirstShown(posted.body) != name) {
          problems[v].push_back(name + " shown first: " + FirstShown(posted.body));
        }
        Request view;
        view.query = "book=Family";
        view.remoteAddr = address;
        Response seen = book.box.run(view);
        if (seen.exitStatus != 0 || seen.body.find("offline") != std::string::npos ||
            seen.body.find("busy") != std::string::npos) {
          problems[v].push_back("a view after " + name + " was refused");
        }
      }
    });
  }
  for (std::thread& visitor : visitors) visitor.join();
  for (const auto& list : problems) EXPECT_EQ(list, std::vector<std::string>());

  std::map<std::string, int> stored;
  const std::string data = book.data();
  ASSERT_EQ(data.size() % vtest::kRecordSize, 0u);
  for (std::size_t at = 0; at < data.size(); at += vtest::kRecordSize) {
    std::string name = data.substr(at + 33, 30);
    ++stored[name.substr(0, name.find('\0'))];
  }
  for (int v = 0; v < kVisitors; ++v) {
    for (int p = 0; p < kPostsEach; ++p) {
      EXPECT_EQ(stored["V" + std::to_string(v) + "-" + std::to_string(p)], 1);
    }
  }
  EXPECT_EQ(data.size() / vtest::kRecordSize, 3u + kVisitors * kPostsEach);
  EXPECT_EQ(book.box.readFile("Vellumo.ini").find("Locked"), std::string::npos);
}

// The administrator locks the book while visitors keep reading it: the lock
// holds, since nothing but Unlock clears it.
TEST(ConcurrentVisitors, TheAdministratorsLockHoldsWhileOthersRead) {
  vtest::AdminBook book(3, "[Family]\nRecordCount=3\n");
  const std::string token = book.tokenFor("admin");
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&book, r] {
      for (int i = 0; i < 10; ++i) {
        Request view;
        view.query = "book=Family";
        view.remoteAddr = "10.1.0." + std::to_string(r + 1);
        book.box.run(view);
      }
    });
  }
  for (int i = 0; i < 10; ++i) {
    book.postSigned("admin&lock", {}, token);
    EXPECT_EQ(vtest::IniValue(book.ini(), "Family", "Locked"), "True") << i;
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(vtest::IniValue(book.ini(), "Family", "Locked"), "True");
}

}  // namespace
