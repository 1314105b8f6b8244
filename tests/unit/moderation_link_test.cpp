#include "support/moderation_link.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

const std::string kSecret(32, 's');
const std::string kNonce(16, 'n');
constexpr std::int64_t kNow = 1306936989;

DecisionTarget Target(const std::string& book, const std::string& identity, Decision decision) {
  return DecisionTarget{book, identity, decision};
}

// A token decides exactly what it was made for, with the site's secret, for
// seven days.
TEST(DecisionLink, SignedForOneDecisionOnOneEntry) {
  const DecisionTarget made = Target("Family", "0123456789ABCDEF", Decision::kApprove);
  const std::string token = MakeDecisionToken(kSecret, made, kNow, kNonce);
  TokenParts parts;
  EXPECT_EQ(CheckDecisionToken(kSecret, made, token, kNow + 60, &parts), TokenCheck::kValid);
  EXPECT_EQ(parts.nonce, "6E6E6E6E6E6E6E6E6E6E6E6E6E6E6E6E");
  const struct {
    DecisionTarget target;
    std::string secret;
  } others[] = {
      {Target("Family", "0123456789ABCDEF", Decision::kReject), kSecret},
      {Target("Family", "0123456789ABCDEE", Decision::kApprove), kSecret},
      {Target("Other", "0123456789ABCDEF", Decision::kApprove), kSecret},
      {made, std::string(32, 't')},
      {made, ""},
  };
  for (const auto& other : others) {
    EXPECT_EQ(CheckDecisionToken(other.secret, other.target, token, kNow, nullptr),
              TokenCheck::kForged)
        << other.target.book << " " << other.target.identity;
  }
  EXPECT_EQ(CheckDecisionToken(kSecret, made, token, kNow + kDecisionLinkMaxAge, nullptr),
            TokenCheck::kValid);
  EXPECT_EQ(CheckDecisionToken(kSecret, made, token, kNow + kDecisionLinkMaxAge + 1, nullptr),
            TokenCheck::kExpired);
  EXPECT_EQ(CheckDecisionToken(kSecret, made, "", kNow, nullptr), TokenCheck::kMissing);
}

// Links and forms have keys of their own: a form token made for the very
// purpose a link names is no link.
TEST(DecisionLink, NoFormTokenIsALink) {
  const DecisionTarget made = Target("Family", "0123456789ABCDEF", Decision::kApprove);
  const std::string form =
      MakeFormToken(kSecret, "decide:approve:Family:0123456789ABCDEF", kNow, kNonce);
  EXPECT_EQ(CheckDecisionToken(kSecret, made, form, kNow, nullptr), TokenCheck::kForged);
  const std::string link = MakeDecisionToken(kSecret, made, kNow, kNonce);
  EXPECT_EQ(CheckFormToken(kSecret, "decide:Family", link, kNow, 86400, 0), TokenCheck::kForged);
}

TEST(DecisionLink, QueryAndDecisionWords) {
  EXPECT_EQ(DecisionQuery(Target("Family", "0123456789ABCDEF", Decision::kReject), "T"),
            "book=Family&admin&decide=reject&entry=0123456789ABCDEF&link=T");
  EXPECT_EQ(DecisionOf("APPROVE"), Decision::kApprove);
  EXPECT_EQ(DecisionOf("reject"), Decision::kReject);
  EXPECT_EQ(DecisionOf("block"), std::nullopt);
}

// The ledger keeps a used link for as long as a link lives, and reads back
// only lines of its own shape.
TEST(DecisionLink, TheLedgerOfUsedLinks) {
  const std::vector<UsedLink> lines = ParseUsedLinks(
      "100 AA approve Family 0123456789ABCDEF\n"
      "x BB approve Family 0123456789ABCDEF\n"
      "200 CC reject Family\n"
      "\r\n"
      "300 DD reject Other FEDCBA9876543210\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].decision, "reject");
  EXPECT_EQ(FindUsedLink(lines, "DD")->book, "Other");
  EXPECT_FALSE(FindUsedLink(lines, "BB"));
  EXPECT_EQ(UsedLinksText(lines, 100 + kDecisionLinkMaxAge),
            "300 DD reject Other FEDCBA9876543210\n");
}

}  // namespace
}  // namespace vellumo
