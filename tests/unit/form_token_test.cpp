#include "support/form_token.h"

#include <gtest/gtest.h>

#include <string>

namespace vellumo {
namespace {

constexpr std::int64_t kNow = 1306936989;
constexpr const char* kSecret = "0123456789abcdef0123456789abcdef";
const std::string kNonce(kTokenNonceSize, '\x5a');

// A token issued at a moment is judged at kNow: no more than a day old, at
// least three seconds old, and never dated more than a minute ahead, so
// that no token lives longer than a day from the moment it was handed out.
TEST(FormToken, AgeAndClockBoundaries) {
  const struct {
    std::int64_t issuedAt;
    TokenCheck check;
  } cases[] = {
      {kNow - 86400, TokenCheck::kValid},
      {kNow - 86401, TokenCheck::kExpired},
      {kNow - 3, TokenCheck::kValid},
      {kNow - 2, TokenCheck::kTooFresh},
      // Up to a minute ahead counts as issued now: too fresh to post yet.
      {kNow + 60, TokenCheck::kTooFresh},
      {kNow + 61, TokenCheck::kAhead},
      {kNow + 86400 * 365, TokenCheck::kAhead},
  };
  for (const auto& c : cases) {
    const std::string token = MakeFormToken(kSecret, "post:Family", c.issuedAt, kNonce);
    EXPECT_EQ(CheckFormToken(kSecret, "post:Family", token, kNow, 86400, 3), c.check)
        << c.issuedAt - kNow;
  }
  const std::string ahead = MakeFormToken(kSecret, "post:Family", kNow + 60, kNonce);
  EXPECT_EQ(CheckFormToken(kSecret, "post:Family", ahead, kNow, 86400, 0), TokenCheck::kValid);
}

// The purpose is signed: another book or another network is another form,
// and so is another secret.
TEST(FormToken, PurposeAndSecretAreSigned) {
  const std::string token = MakeFormToken(kSecret, "post:Family:10.0.0.0/24", kNow - 10, kNonce);
  TokenParts parts;
  EXPECT_EQ(CheckFormToken(kSecret, "post:Family:10.0.0.0/24", token, kNow, 86400, 3, &parts),
            TokenCheck::kValid);
  EXPECT_EQ(parts.issued, kNow - 10);
  EXPECT_EQ(parts.nonce, "5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A");
  EXPECT_EQ(CheckFormToken(kSecret, "post:Family:10.0.1.0/24", token, kNow, 86400, 3),
            TokenCheck::kForged);
  EXPECT_EQ(CheckFormToken(kSecret, "post:Other:10.0.0.0/24", token, kNow, 86400, 3),
            TokenCheck::kForged);
  EXPECT_EQ(CheckFormToken("another secret", "post:Family:10.0.0.0/24", token, kNow, 86400, 3),
            TokenCheck::kForged);
  EXPECT_EQ(CheckFormToken(kSecret, "post:Family:10.0.0.0/24", "12-34-56", kNow, 86400, 3),
            TokenCheck::kMissing);
}

}  // namespace
}  // namespace vellumo
