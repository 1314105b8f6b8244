/*
 * Tests the moderation rules: reading the settings word into a Moderation mode, choosing the first
 * reason to hold an entry, telling whether an entry comes from an earlier signer, capping how many
 * held entries one sender or network may have, and deciding when a held entry has waited too long.
 * Each test runs a table of cases through one free function and puts the case in the failure
 * message. The functions take plain values and sample records, so no book fixture is needed.
 */
#include "access/hold_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "record_fixture.h"

namespace vellumo {
namespace {

// Case and surrounding spaces do not matter, and blank counts as off, but any word other than the
// three known ones falls back to kAll rather than kOff.
TEST(HoldRules, TheSettingsWords) {
  const struct {
    const char* setting;
    Moderation moderation;
  } cases[] = {
      {"", Moderation::kOff},       {"  ", Moderation::kOff},     {"off", Moderation::kOff},
      {"OFF", Moderation::kOff},    {"all", Moderation::kAll},    {" Rules ", Moderation::kRules},
      // A word the program does not know holds everything back.
      {"rule", Moderation::kAll},   {"none", Moderation::kAll},   {"false", Moderation::kAll},
  };
  for (const auto& c : cases) EXPECT_EQ(ModerationOf(c.setting), c.moderation) << c.setting;
  for (Moderation m : {Moderation::kOff, Moderation::kAll, Moderation::kRules}) {
    // Round trip: the word written for each mode reads back as that same mode, so a saved setting
    // keeps its meaning.
    EXPECT_EQ(ModerationOf(ModerationWord(m)), m);
  }
}

// The table fixes the order: kOff holds nothing whatever the facts, and kAll holds everything.
// Under kRules, any link wins first. With no links, a true second fact gives kHoldWord, and a
// false third fact gives kNewSigner. A true third fact with nothing else holds nothing.
TEST(HoldRules, TheFirstRuleThatHolds) {
  const struct {
    Moderation moderation;
    HoldFacts facts;
    HoldReason reason;
  } cases[] = {
      {Moderation::kOff, {3, true, false}, HoldReason::kNone},
      {Moderation::kAll, {0, false, true}, HoldReason::kEveryEntry},
      {Moderation::kRules, {0, false, true}, HoldReason::kNone},
      {Moderation::kRules, {1, true, false}, HoldReason::kLinks},
      {Moderation::kRules, {0, true, false}, HoldReason::kHoldWord},
      {Moderation::kRules, {0, false, false}, HoldReason::kNewSigner},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstHoldReason(c.moderation, c.facts), c.reason)
        << ModerationWord(c.moderation) << " " << c.facts.links;
  }
  // The link count is written in the singular for one, and the matched word is quoted.
  EXPECT_EQ(HoldReasonText(HoldReason::kLinks, 1, ""), "1 link");
  EXPECT_EQ(HoldReasonText(HoldReason::kHoldWord, 0, "casino"), "hold word \"casino\"");
}

// Either match is enough. Addresses compare as parsed values, so the fully written, upper-case
// form equals the shortened one. E-mail compares without case and after trimming spaces.
TEST(HoldRules, TheSameSignerByAddressOrMail) {
  EntryRecord earlier = SampleRecord("Ann");  // 192.168.1.20, no e-mail
  SetEntryAddress(earlier, "2001:db8::7");
  SetField(earlier.email, "Ann@Example.org");
  const struct {
    const char* address;
    const char* email;
    bool same;
  } cases[] = {
      {"2001:db8::7", "", true},
      {"2001:DB8:0:0:0:0:0:7", "", true},
      {"2001:db8::8", "", false},
      {"10.0.0.1", "ann@example.ORG", true},
      {"10.0.0.1", " ann@example.org ", true},
      {"10.0.0.1", "ann@example.net", false},
      {"10.0.0.1", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameSigner(earlier, c.address, c.email), c.same) << c.address << " " << c.email;
  }
  // An entry without e-mail is nobody's by an empty e-mail; a mapped IPv4
  // address is its IPv4 one; a deleted entry is nobody's.
  const EntryRecord plain = SampleRecord("Bob");
  EXPECT_FALSE(SameSigner(plain, "10.0.0.1", ""));
  EXPECT_TRUE(SameSigner(plain, "::ffff:192.168.1.20", ""));
  EXPECT_FALSE(SameSigner(EntryRecord{}, "", ""));
  // The text searched for hold words keeps the fields apart.
  EXPECT_EQ(HeldEntryText(earlier), "Ann\nAnn@Example.org\nMessage of Ann");
}

// One host may have perSender entries waiting, its /56 four and its /48
// eight times as many; a book that keeps networks counts by network.
TEST(HoldRules, SenderQueueShares) {
  const std::vector<std::string> two(2, "10.0.0.9");
  const std::vector<std::string> rotating = {"2001:db8:0:100::1", "2001:db8:0:110::1",
                                             "2001:db8:0:120::1", "2001:db8:0:130::1"};
  std::vector<std::string> site = rotating;
  for (const char* other : {"2001:db8:0:200::1", "2001:db8:0:300::1", "2001:db8:0:400::1",
                            "2001:db8:0:500::1"}) {
    site.push_back(other);
  }
  // kept is the form the book stores the client under; the loop passes the client itself when it
  // is empty.
  const struct {
    std::string trace;
    std::vector<std::string> held;
    std::string client;
    std::string kept;  // empty: the whole address
    int perSender;
    bool full;
  } cases[] = {
      {"a host under its share", two, "10.0.0.9", "", 3, false},
      {"a host at its share", two, "10.0.0.9", "", 2, true},
      {"an IPv4-mapped host is its IPv4 one", two, "::ffff:10.0.0.9", "", 2, true},
      {"another host", two, "10.0.0.10", "", 2, false},
      {"no limit", two, "10.0.0.9", "", 0, false},
      {"the /64 of a held host", {"2001:db8:0:100::1"}, "2001:db8:0:100::2", "", 1, true},
      {"four /64s fill their /56", rotating, "2001:db8:0:140::1", "", 1, true},
      {"another /56 of the /48", rotating, "2001:db8:0:200::1", "", 1, false},
      {"eight fill the /48", site, "2001:db8:0:600::1", "", 1, true},
      {"another /48", site, "2001:db8:1::1", "", 1, false},
      {"networks kept: eight of the /24", std::vector<std::string>(8, "10.0.0.0/24"), "10.0.0.9",
       "10.0.0.0/24", 1, true},
      {"networks kept: seven of the /24", std::vector<std::string>(7, "10.0.0.0/24"), "10.0.0.9",
       "10.0.0.0/24", 1, false},
      {"networks kept: eight of the /48", std::vector<std::string>(8, "2001:db8::/48"),
       "2001:db8:0:1::9", "2001:db8::/48", 1, true},
  };
  // Traced: rotating is four /64s inside one /56, so with perSender 1 a fifth /64 there finds the
  // /56 at its share of 4. site adds four hosts from other /56s of the same /48, making eight, the
  // /48's share of 8. Kept networks are counted by equal strings, so eight copies fill at
  // perSender 1 and seven leave room.
  for (const auto& c : cases) {
    EXPECT_EQ(SenderQueueFull(c.held, c.client, c.kept.empty() ? c.client : c.kept, c.perSender),
              c.full)
        << c.trace;
  }
}

TEST(HoldRules, HeldTooLongAfterItsDays) {
  const EntryRecord held = SampleRecord("Ann");  // 05/06/2011 14:03:09
  // The record's own time is rebuilt here, so every offset below is measured from when the entry
  // was written.
  const TimeValue written = MakeTimeValue(2011, 6, 5, 14, 3, 9);
  // Exactly 30 days is not too long; one second more is, so the bound is strict.
  EXPECT_FALSE(HeldTooLong(held, written + 30 * 86400, 30));
  EXPECT_TRUE(HeldTooLong(held, written + 30 * 86400 + 1, 30));
  EXPECT_TRUE(HeldTooLong(held, written + 86400 + 1, 0));  // at least a day
  EXPECT_FALSE(HeldTooLong(held, written - 100, 1));       // a clock set back
}

}  // namespace
}  // namespace vellumo
