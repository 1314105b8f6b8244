#include "access/post_ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "scratch_dir.h"

namespace vellumo {
namespace {

constexpr std::int64_t kNow = 1306936989;

LedgerLine Line(std::int64_t time, const std::string& nonce, const std::string& address) {
  return LedgerLine{time, nonce, address, "Family", 4, "0123456789ABCDEF"};
}

TEST(PostLedger, AddressKeyIsTheSenderNotTheHost) {
  EXPECT_EQ(PostAddressKey("10.1.2.3"), "10.1.2.3");
  EXPECT_EQ(PostAddressKey("2001:db8::1"), "2001:db8::/64");
  EXPECT_EQ(PostAddressKey("2001:0DB8:0:0:ffff::9"), "2001:db8::/64");
  EXPECT_EQ(PostAddressKey("::ffff:10.1.2.3"), "10.1.2.3");
  // Whatever the server passes stays one field of the line.
  EXPECT_EQ(PostAddressKey("odd text\tin"), "odd?text?in");
  EXPECT_EQ(PostAddressKey(""), "?");
}

// Lines of another shape are passed over, and a written ledger keeps only
// the day a token lives.
TEST(PostLedger, TextRoundTripsAndForgetsAfterADay) {
  const std::string text =
      "1306936000 AA 10.1.2.3 Family 4 0123456789ABCDEF\n"
      "garbage line\n"
      "1306936001 BB 10.1.2.3 Family x 0123456789ABCDEF\n"
      "1306850589 CC 10.1.2.3 Family 2 0123456789ABCDEF\r\n"
      "1306850590 DD 2001:db8::/64 Other 12 FEDCBA9876543210\n";
  const std::vector<LedgerLine> lines = ParseLedger(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].nonce, "AA");
  EXPECT_EQ(lines[2].address, "2001:db8::/64");
  EXPECT_EQ(lines[2].book, "Other");
  EXPECT_EQ(lines[2].number, 12);
  // CC is exactly a day old at kNow: gone. DD is a second younger: kept.
  EXPECT_EQ(LedgerText(lines, kNow),
            "1306936000 AA 10.1.2.3 Family 4 0123456789ABCDEF\n"
            "1306850590 DD 2001:db8::/64 Other 12 FEDCBA9876543210\n");
  EXPECT_TRUE(FindNonce(lines, "DD").has_value());
  EXPECT_FALSE(FindNonce(lines, "EE").has_value());
}

// Limit 3 in 600 seconds: the fourth entry waits until the first is 600
// seconds old, and an entry from another address never counts.
TEST(PostLedger, RateLimitAtItsBoundaries) {
  const std::vector<LedgerLine> lines = {
      Line(kNow - 500, "A", "10.1.2.3"), Line(kNow - 100, "B", "10.1.2.3"),
      Line(kNow - 50, "C", "10.9.9.9"),  Line(kNow - 10, "D", "10.1.2.3"),
      Line(kNow - 900, "E", "10.1.2.3"),  // outside the window
  };
  struct Case {
    std::string address;
    std::int64_t now;
    int limit;
    std::int64_t window;
    std::optional<std::int64_t> allowedAt;
  };
  const Case cases[] = {
      {"10.1.2.3", kNow, 3, 600, kNow + 100},
      {"10.1.2.3", kNow + 99, 3, 600, kNow + 100},
      {"10.1.2.3", kNow + 100, 3, 600, std::nullopt},  // A has left the window
      {"10.1.2.3", kNow, 4, 600, std::nullopt},
      {"10.1.2.3", kNow, 1, 600, kNow + 590},          // all three must go
      {"10.1.2.3", kNow, 2, 600, kNow + 500},
      {"10.9.9.9", kNow, 1, 600, kNow + 550},
      {"10.5.5.5", kNow, 1, 600, std::nullopt},
      {"10.1.2.3", kNow, 0, 600, std::nullopt},        // 0 turns the limit off
      {"10.1.2.3", kNow, 3, 0, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextPostAllowedAt(lines, c.address, c.now, c.limit, c.window), c.allowedAt)
        << c.address << " at " << c.now - kNow << " limit " << c.limit;
  }
}

TEST(PostLedger, RecordsUnderItsLockInAPrivateFile) {
  ScratchDir box;
  const std::string path = box.path("Vellumo-posts.txt");
  {
    PostLedger ledger(path);
    ASSERT_TRUE(ledger.held());
    EXPECT_TRUE(ledger.lines().empty());
    EXPECT_TRUE(ledger.Record(Line(kNow, "AA", "10.1.2.3"), kNow));
  }
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  {
    PostLedger ledger(path);
    ASSERT_TRUE(ledger.held());
    ASSERT_EQ(ledger.lines().size(), 1u);
    EXPECT_TRUE(ledger.Record(Line(kNow + kPostLedgerKeepSeconds, "BB", "10.1.2.3"),
                              kNow + kPostLedgerKeepSeconds));
  }
  EXPECT_EQ(box.read("Vellumo-posts.txt"),
            "1307023389 BB 10.1.2.3 Family 4 0123456789ABCDEF\n");
}

}  // namespace
}  // namespace vellumo
