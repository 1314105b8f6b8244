#include "access/post_ledger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "scratch_dir.h"

namespace vellumo {
namespace {

constexpr std::int64_t kNow = 1306936989;
const std::string kKey = LedgerKeyOf("0123456789abcdef0123456789abcdef");
const std::string kNonce = "0123456789ABCDEF0123456789ABCDEF";

FormLine Form(std::int64_t time, const std::string& nonce, const std::string& book = "Family") {
  return FormLine{time, nonce, book, 4, "0123456789ABCDEF"};
}

mode_t ModeOf(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mode & 0777;
}

TEST(PostLedger, SenderKeysAreTheHostAndTheSitesAroundIt) {
  const struct {
    std::string address;
    std::vector<std::string> keys;
    std::vector<int> shares;
  } cases[] = {
      {"10.1.2.3", {"10.1.2.3"}, {1}},
      {"::ffff:10.1.2.3", {"10.1.2.3"}, {1}},
      {"2001:0DB8:0:12ff:ffff::9",
       {"2001:db8:0:12ff::/64", "2001:db8:0:1200::/56", "2001:db8::/48"},
       {1, 4, 8}},
      {"odd text", {"odd text"}, {1}},
  };
  for (const auto& c : cases) {
    const std::vector<SenderKey> keys = SenderKeysOf(c.address);
    ASSERT_EQ(keys.size(), c.keys.size()) << c.address;
    for (std::size_t i = 0; i < keys.size(); ++i) {
      EXPECT_EQ(keys[i].text, c.keys[i]) << c.address;
      EXPECT_EQ(keys[i].share, c.shares[i]) << c.address;
    }
  }
  // A sender is named without its address, and differently under each key.
  const std::string name = SenderName(kKey, "10.1.2.3");
  EXPECT_EQ(name.size(), 32u);
  EXPECT_EQ(name.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_NE(name, SenderName(LedgerKeyOf("another secret"), "10.1.2.3"));
  EXPECT_NE(name, SenderName(kKey, "10.1.2.4"));
}

// Lines of another shape are passed over, a book's name may be of any
// length, and a written file keeps only the lines made after its limit.
TEST(PostLedger, LinesRoundTripAndAge) {
  const std::string longBook(200, 'B');
  const std::string text = "1306936000 AA Family 4 0123456789ABCDEF\n"
                           "garbage line\n"
                           "1306936001 BB Family x 0123456789ABCDEF\n"
                           "1306936002 CC Fam-ily 2 0123456789ABCDEF\n"
                           "1306850589 DD Family 2 0123456789ABCDEF\r\n"
                           "1306850590 EE " + longBook + " 12 FEDCBA9876543210\n";
  const std::vector<FormLine> lines = ParseFormLines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].book, longBook);
  EXPECT_EQ(lines[2].number, 12);
  EXPECT_EQ(FormLinesText(lines, 1306850589),
            "1306936000 AA Family 4 0123456789ABCDEF\n"
            "1306850590 EE " + longBook + " 12 FEDCBA9876543210\n");

  const std::vector<SenderLine> senders =
      ParseSenderLines("1306936000 0A0B\n1306936001 x\n1306936002 0A0B 3\n1306936003 0C0D\n");
  ASSERT_EQ(senders.size(), 2u);
  EXPECT_EQ(SenderLinesText(senders, 1306936000), "1306936003 0C0D\n");
}

// Limit 3 in 600 seconds: the fourth entry waits until the first is 600
// seconds old, and an entry of another sender never counts.
TEST(PostLedger, RateLimitAtItsBoundaries) {
  const std::vector<SenderLine> lines = {
      {kNow - 500, "A"}, {kNow - 100, "A"}, {kNow - 50, "C"}, {kNow - 10, "A"},
      {kNow - 900, "A"},  // outside the window
  };
  const struct {
    std::string sender;
    std::int64_t now;
    int limit;
    std::int64_t window;
    std::optional<std::int64_t> allowedAt;
  } cases[] = {
      {"A", kNow, 3, 600, kNow + 100},
      {"A", kNow + 99, 3, 600, kNow + 100},
      {"A", kNow + 100, 3, 600, std::nullopt},  // the first has left the window
      {"A", kNow, 4, 600, std::nullopt},
      {"A", kNow, 1, 600, kNow + 590},  // all three must go
      {"A", kNow, 2, 600, kNow + 500},
      {"C", kNow, 1, 600, kNow + 550},
      {"E", kNow, 1, 600, std::nullopt},
      {"A", kNow, 0, 600, std::nullopt},  // 0 turns the limit off
      {"A", kNow, 3, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NextPostAllowedAt(lines, c.sender, c.now, c.limit, c.window), c.allowedAt)
        << c.sender << " at " << c.now - kNow << " limit " << c.limit;
  }
}

// The first post makes the private folder and removes the single file of
// earlier versions; each post then writes the form's file and its sender
// files, which name nobody, and a later post finds the form.
TEST(PostLedger, RecordsAFormAndItsSenderInPrivateFiles) {
  ScratchDir box;
  box.write("Vellumo-posts.txt", "1306936000 AA 10.1.2.3 Family 4 0123456789ABCDEF\n");
  box.write("Vellumo-posts.txt.lock", "");
  const std::string folder = box.path("Vellumo-posts/");
  {
    PostLedger ledger(folder, kKey, kNonce, "2001:db8:0:1::9");
    ASSERT_TRUE(ledger.held());
    EXPECT_FALSE(ledger.FormSentBefore());
    EXPECT_TRUE(ledger.Record(Form(kNow, kNonce, std::string(200, 'B')), kNow, 600));
  }
  EXPECT_EQ(box.names(), std::set<std::string>{"Vellumo-posts"});
  EXPECT_EQ(ModeOf(box.path("Vellumo-posts")), 0700u);
  EXPECT_EQ(box.read("Vellumo-posts/n012"),
            "1306936989 " + kNonce + " " + std::string(200, 'B') + " 4 0123456789ABCDEF\n");
  EXPECT_EQ(ModeOf(box.path("Vellumo-posts/n012")), 0600u);
  std::string senders;
  for (const char* key : {"2001:db8:0:1::/64", "2001:db8::/56", "2001:db8::/48"}) {
    const std::string name = SenderName(kKey, key);
    const std::string file = SenderFilePath(folder, name).substr(box.dir().size() + 1);
    EXPECT_NE(box.read(file).find("1306936989 " + name + "\n"), std::string::npos) << key;
    senders += box.read(file);
  }
  EXPECT_EQ(senders.find("2001"), std::string::npos);

  PostLedger again(folder, kKey, kNonce, "10.9.9.9");
  ASSERT_TRUE(again.held());
  ASSERT_TRUE(again.FormSentBefore());
  EXPECT_EQ(again.FormSentBefore()->book, std::string(200, 'B'));
  EXPECT_EQ(again.FormSentBefore()->number, 4);
}

// A script rotating through the /64s of one site meets the budgets of its
// /56 and /48: four and eight times the limit.
TEST(PostLedger, RateLimitOverWiderPrefixes) {
  ScratchDir box;
  const std::string folder = box.path("Vellumo-posts/");
  auto post = [&](const std::string& address, std::int64_t at) {
    const std::string nonce = std::to_string(at) + std::string(32 - std::to_string(at).size(), 'A');
    PostLedger ledger(folder, kKey, nonce, address);
    EXPECT_TRUE(ledger.held());
    const std::optional<std::int64_t> allowed = ledger.NextPostAllowedAt(at, 1, 600);
    if (!allowed) ledger.Record(Form(at, nonce), at, 600);
    return allowed;
  };
  // Limit 1: the /64 takes one, the /56 four, the /48 eight.
  std::int64_t at = kNow;
  EXPECT_FALSE(post("2001:db8:0:100::1", at++));
  EXPECT_EQ(post("2001:db8:0:100::2", at++), kNow + 600);
  for (int net = 1; net < 4; ++net) {
    EXPECT_FALSE(post("2001:db8:0:1" + std::to_string(net) + "0::1", at++)) << net;
  }
  EXPECT_EQ(post("2001:db8:0:140::1", at++), kNow + 600);  // the /56's fifth
  for (int site = 2; site < 6; ++site) {
    EXPECT_FALSE(post("2001:db8:0:" + std::to_string(site) + "00::1", at++)) << site;
  }
  EXPECT_EQ(post("2001:db8:0:600::1", at++), kNow + 600);  // the /48's ninth
  EXPECT_FALSE(post("2001:db8:1::1", at++));                // another site
  EXPECT_FALSE(post("2001:db8:0:600::1", kNow + 600));      // the window has moved on
}

// Each post looks at one more form file and one more sender file: their
// aged-out lines go, and a file left empty is removed.
TEST(PostLedger, TidyingRemovesWhatHasAgedOut) {
  ScratchDir box;
  const std::string folder = box.path("Vellumo-posts/");
  {
    PostLedger ledger(folder, kKey, "ABC" + std::string(29, '0'), "10.1.2.3");
    ASSERT_TRUE(ledger.Record(Form(kNow, "ABC" + std::string(29, '0')), kNow, 600));
  }
  box.write("Vellumo-posts/n456", "1306936000 456AA Family 4 0123456789ABCDEF\n"
                                  "1306936980 456BB Family 5 0123456789ABCDEF\n");
  box.write("Vellumo-posts/s789", "1306936000 789A\n");
  const std::string nonce = "ABC456789" + std::string(23, '0');
  TidyPostLedger(folder, nonce, 1306936000 + kPostLedgerKeepSeconds, 600);
  EXPECT_EQ(box.read("Vellumo-posts/n456"), "1306936980 456BB Family 5 0123456789ABCDEF\n");
  std::set<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    left.insert(entry.path().filename().string());
  }
  EXPECT_EQ(left.count("s789"), 0u);
  EXPECT_EQ(left.count("nABC"), 1u);  // not looked at: the next posts will
}

// An erasure takes out the lines of every key of the address, and no other.
TEST(PostLedger, ErasureTakesTheAddresssLines) {
  ScratchDir box;
  const std::string folder = box.path("Vellumo-posts/");
  int n = 0;
  for (const char* address : {"2001:db8:0:1::9", "2001:db8:0:1::9", "2001:db8:0:2::9", "10.1.2.3"}) {
    const std::string nonce = std::to_string(++n) + std::string(31, 'A');
    PostLedger ledger(folder, kKey, nonce, address);
    ASSERT_TRUE(ledger.Record(Form(kNow + n, nonce), kNow + n, 600));
  }
  // The first /64's two posts, and their /56 and /48 with the other /64's.
  EXPECT_EQ(SenderLinesOf(folder, kKey, "2001:db8:0:1::1"), 2 + 3 + 3);
  EXPECT_TRUE(EraseSenderLines(folder, kKey, "2001:db8:0:1::1"));
  EXPECT_EQ(SenderLinesOf(folder, kKey, "2001:db8:0:1::1"), 0);
  EXPECT_EQ(SenderLinesOf(folder, kKey, "2001:db8:0:2::1"), 1);
  EXPECT_EQ(SenderLinesOf(folder, kKey, "10.1.2.3"), 1);
  // The forms stay: they name no sender.
  PostLedger ledger(folder, kKey, "1" + std::string(31, 'A'), "10.1.2.3");
  EXPECT_TRUE(ledger.FormSentBefore());
}

}  // namespace
}  // namespace vellumo
