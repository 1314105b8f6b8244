#include "access/block_index.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/time_format.h"

namespace vellumo {
namespace {

using std::string;

const TimeValue kBanTime = MakeTimeValue(2011, 6, 5, 14, 3, 9);
constexpr TimeValue kDay = 86400;
const string kStamp = " ; Blocked on 05/06/2011 at 14:03:09 by Vellumo for keyword \"spam\"";
const string kLaterStamp = " ; Blocked on 07/06/2011 at 14:03:09 by Vellumo for keyword \"spam\"";

// Single addresses become keys; everything else stays in the side list.
TEST(BlockIndex, KeysOfEntries) {
  const struct {
    string entry;
    std::optional<string> key;
  } cases[] = {
      {"10.1.2.3", "410.1.2.3"},
      {"010.1.2.300", "4010.1.2.300"},  // as written: it lists that text
      {"10.1.2", std::nullopt},
      {"10.1.2.3.4", std::nullopt},
      {"10.1.*", std::nullopt},
      {"10.1.2.?", std::nullopt},
      {"10.1.2.0/24", std::nullopt},
      {"10.1.2.3 ; note", std::nullopt},
      {"2001:db8::1", "620010db8000000000000000000000001/128"},
      {"2001:DB8:0:0:0:0:0:1/128", "620010db8000000000000000000000001/128"},
      {"2001:db8:0:1::/64", "620010db8000000010000000000000000/064"},
      {"2001:db8:0:1::9/64", "620010db8000000010000000000000000/064"},
      {"::ffff:10.1.2.3", "600000000000000000000ffff0a010203/128"},
      {"2001:db8::/48", std::nullopt},
      {"2001:db8::zz", std::nullopt},
      {"HTTP_USER_AGENT=BadBot", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(IndexKeyOf(c.entry), c.key) << c.entry;
}

// The index answers as the list does, line for line: single addresses by
// key, with and without WildcardIPBlock, patterns, networks and conditions
// from the side list, and the program's bans by their dates.
TEST(BlockIndex, AnswersAsTheList) {
  const std::vector<string> lines = {
      "# hand-made",
      "10.1.2.3",
      "10.1.2.30" + kStamp,
      "10.1.2.30" + kLaterStamp,
      "10.7.7.7" + kStamp,
      "10.7.7.7",
      "192.168.*",
      "172.16.0.0/12" + kStamp,
      "2001:db8:0:1::/64" + kStamp,
      "2001:db8::9",
      "::ffff:10.9.9.9",
      "2001:db8:ff::/48",
      "HTTP_USER_AGENT=BadBot",
  };
  const BlockIndex index = IndexListLines(lines, false);
  ASSERT_EQ(index.bans.size(), 6u);
  EXPECT_EQ(index.others.size(), 4u);
  EXPECT_EQ(index.earliestBan, kBanTime);
  const IndexedBans bans{index.bans.size(), [&](std::size_t i) { return std::optional(index.bans[i]); }};
  const EnvironmentList bot = {{"HTTP_USER_AGENT", "badbot"}};
  const BanClock clock{kBanTime + kDay, 7};
  const struct {
    string address;
    bool wildcard;
    bool listed;
    std::optional<TimeValue> banEnds;
  } cases[] = {
      {"10.1.2.3", true, true, std::nullopt},
      {"10.1.2.30", true, true, kBanTime + 9 * kDay},  // the later of its two bans
      {"10.1.2.4", true, false, std::nullopt},
      // Without wildcards a line lists every address it begins with.
      {"10.1.2.3", false, true, std::nullopt},
      {"10.1.2", false, true, std::nullopt},
      {"10.7.7.7", true, true, std::nullopt},  // a ban and a line of the administrator's
      {"192.168.4.4", true, true, std::nullopt},
      {"172.20.1.1", true, true, kBanTime + 7 * kDay},
      {"2001:db8:0:1:abcd::1", true, true, kBanTime + 7 * kDay},
      {"2001:db8:0:2::1", true, false, std::nullopt},
      {"2001:DB8::9", true, true, std::nullopt},
      {"10.9.9.9", true, true, std::nullopt},   // its mapped form is listed
      {"::ffff:10.1.2.3", true, true, std::nullopt},
      {"2001:db8:ff:1::1", true, true, std::nullopt},
      {"127.0.0.1", true, false, std::nullopt},
  };
  for (const auto& c : cases) {
    const BlockListAnswer answer =
        LookUpIndex(bans, index.others, false, RequestToList{c.address, c.wildcard, nullptr}, clock);
    EXPECT_EQ(answer.listed, c.listed) << c.address << " " << c.wildcard;
    EXPECT_EQ(answer.banEnds, c.banEnds) << c.address << " " << c.wildcard;
  }
  EXPECT_TRUE(LookUpIndex(bans, index.others, false, RequestToList{"10.5.5.5", true, &bot}, clock).listed);
  // Bans end BanDays after their date, and never with BanDays 0.
  const RequestToList banned{"172.20.1.1", true, nullptr};
  EXPECT_TRUE(LookUpIndex(bans, index.others, false, banned, {kBanTime + 7 * kDay - 1, 7}).listed);
  EXPECT_FALSE(LookUpIndex(bans, index.others, false, banned, {kBanTime + 7 * kDay, 7}).listed);
  EXPECT_TRUE(LookUpIndex(bans, index.others, false, banned, {kBanTime + 900 * kDay, 0}).listed);
}

TEST(BlockIndex, BytesRoundTrip) {
  const BlockIndex index = IndexListLines({"10.1.2.3" + kStamp, "2001:db8::1", "10.*", "x=y"}, true);
  const FileStamp stamp{1, 2, 3, 4, 5};
  const string bytes = BlockIndexBytes(index, stamp);
  EXPECT_EQ(bytes.size(), 192u + 2 * 64u + string("10.*\nx=y\n").size());
  const std::optional<StampedIndex> back = ReadBlockIndexBytes(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->listStamp == stamp);
  ASSERT_EQ(back->index.bans.size(), 2u);
  EXPECT_EQ(back->index.bans[0].key, "410.1.2.3");
  EXPECT_EQ(back->index.bans[0].bannedAt, kBanTime);
  EXPECT_EQ(back->index.bans[1].bannedAt, std::nullopt);
  EXPECT_EQ(back->index.others, (std::vector<string>{"10.*", "x=y"}));
  EXPECT_TRUE(back->index.damaged);
  EXPECT_FALSE(ReadBlockIndexBytes(bytes.substr(0, 191)));
  EXPECT_FALSE(ReadBlockIndexBytes(bytes.substr(0, 192 + 63)));
}

// The first check makes the index beside the list, private; every change
// of the list, in place or by a rename, is seen by the next check.
TEST(BlockIndex, MadeAndRemadeBesideTheList) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  const BanClock clock{kBanTime, 7};
  EXPECT_FALSE(IsListed("10.1.2.3", path, true, nullptr, clock).listed);
  EXPECT_FALSE(box.names().count("Vellumo-ipblock.txt.index")) << "no list, no index";

  box.write("Vellumo-ipblock.txt", "10.1.2.3\r\n");
  EXPECT_TRUE(IsListed("10.1.2.3", path, true, nullptr, clock).listed);
  struct stat status {};
  ASSERT_EQ(stat(box.path("Vellumo-ipblock.txt.index").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  // Later checks read that index: it is not made again while the list stays.
  EXPECT_FALSE(IsListed("10.1.2.4", path, true, nullptr, clock).listed);
  EXPECT_TRUE(IsListed("10.1.2.3", path, false, nullptr, clock).listed);
  struct stat again {};
  ASSERT_EQ(stat(box.path("Vellumo-ipblock.txt.index").c_str(), &again), 0);
  EXPECT_EQ(again.st_ino, status.st_ino);

  ASSERT_TRUE(AppendBlockedAddress(path, "2001:db8::1", BanReason{"keyword", "spam"}, clock));
  EXPECT_TRUE(IsListed("2001:db8::ff", path, true, nullptr, clock).listed);
  ASSERT_TRUE(SaveTextFile(path, "10.9.9.9\r\n", true));
  EXPECT_FALSE(IsListed("10.1.2.3", path, true, nullptr, clock).listed);
  EXPECT_TRUE(IsListed("10.9.9.9", path, true, nullptr, clock).listed);
  box.write("Vellumo-ipblock.txt", "10.9.9.9\r\n10.9.9.8\r\n");  // in place
  EXPECT_TRUE(IsListed("10.9.9.8", path, true, nullptr, clock).listed);
  // An index of another shape is made anew.
  box.write("Vellumo-ipblock.txt.index", "junk");
  EXPECT_TRUE(IsListed("10.9.9.8", path, true, nullptr, clock).listed);
  EXPECT_TRUE(ReadBlockIndexBytes(box.read("Vellumo-ipblock.txt.index")));
}

// A ban taken out once it ended: the index tells when the earliest began.
TEST(BlockIndex, EndedBansLeaveTheListWithTheNextBan) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  box.write("Vellumo-ipblock.txt", "10.1.2.3" + kStamp + "\r\n# mine\r\n10.4.4.4\r\n");
  EXPECT_TRUE(IsListed("10.1.2.3", path, true, nullptr, {kBanTime, 7}).listed);
  EXPECT_FALSE(IsListed("10.1.2.3", path, true, nullptr, {kBanTime + 7 * kDay, 7}).listed);
  ASSERT_TRUE(AppendBlockedAddress(path, "10.5.5.5", BanReason{"keyword", "spam"},
                                   {kBanTime + 7 * kDay, 7}));
  EXPECT_EQ(box.read("Vellumo-ipblock.txt"),
            "# mine\r\n10.4.4.4\r\n"
            "10.5.5.5 ; Blocked on 12/06/2011 at 14:03:09 by Vellumo for keyword \"spam\"\r\n");
  EXPECT_TRUE(IsListed("10.5.5.5", path, true, nullptr, {kBanTime + 7 * kDay, 7}).listed);
}

}  // namespace
}  // namespace vellumo
