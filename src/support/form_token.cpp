/*
 * Issues and checks signed form tokens. MakeFormToken joins the purpose, the issue time and the
 * hex nonce with newlines, signs that text with HMAC-SHA-256 and writes "issued-nonce-signature".
 * CheckFormToken splits a returned token, recomputes the signature from the token's own issued and
 * nonce texts, and only then judges the token's age. A token checks only when the issuer and the
 * checker built the same purpose string, through AdminFormPurpose or PostFormPurpose.
 */
#include "support/form_token.h"

#include <optional>

#include "support/address_match.h"
#include "support/crypto.h"
#include "support/random.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr char kSeparator = '-';
// Ten digits reach past the year 2286; more is no time this program issued.
constexpr std::size_t kMaxIssuedDigits = 12;

std::string SignedText(std::string_view purpose, std::string_view issued, std::string_view nonce) {
  std::string text;
  text.reserve(purpose.size() + issued.size() + nonce.size() + 2);
  // The signed text uses the issued and nonce texts exactly as the token writes them.
  // std::to_string writes no leading zeros, so a token whose time gained a leading zero fails its
  // signature.
  text.append(purpose).append(1, '\n').append(issued).append(1, '\n').append(nonce);
  return text;
}

bool IsUpperHex(std::string_view text) {
  for (char c : text) {
    if (!IsDigitAscii(c) && !(c >= 'A' && c <= 'F')) return false;
  }
  // Lower-case digits are refused, so only the upper-case form that tokens are written in passes.
  return !text.empty();
}

struct SplitToken {
  std::string_view issued;
  std::string_view nonce;
  std::string_view signature;
};

std::optional<SplitToken> SplitTokenText(std::string_view token) {
  const std::size_t first = token.find(kSeparator);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = token.find(kSeparator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  SplitToken split{token.substr(0, first), token.substr(first + 1, second - first - 1),
                   token.substr(second + 1)};
  // For example, "123-" followed by 32 hex digits, "-" and 64 hex digits passes, while a 13-digit
  // time or a 31-digit nonce gives nothing, which the caller reports as kMissing.
  if (split.issued.empty() || split.issued.size() > kMaxIssuedDigits) return std::nullopt;
  for (char c : split.issued) {
    if (!IsDigitAscii(c)) return std::nullopt;
  }
  if (split.nonce.size() != 2 * kTokenNonceSize || !IsUpperHex(split.nonce)) return std::nullopt;
  if (split.signature.size() != 2 * kHmacSize || !IsUpperHex(split.signature)) return std::nullopt;
  return split;
}

}  // namespace

std::string MakeFormToken(std::string_view secret, std::string_view purpose, std::int64_t now,
                          std::string_view nonce) {
  if (secret.empty()) return std::string();
  const std::string issued = std::to_string(now);
  const std::string nonceHex = HexEncode(nonce);
  const std::string mac = HmacSha256(secret, SignedText(purpose, issued, nonceHex));
  if (mac.empty()) return std::string();
  return issued + kSeparator + nonceHex + kSeparator + HexEncode(mac);
}

std::string IssueFormToken(std::string_view secret, std::string_view purpose, std::int64_t now) {
  const std::string nonce = RandomBytes(kTokenNonceSize);
  if (nonce.size() != kTokenNonceSize) return std::string();
  return MakeFormToken(secret, purpose, now, nonce);
}

TokenCheck CheckFormToken(std::string_view secret, std::string_view purpose,
                          std::string_view token, std::int64_t now, std::int64_t maxAge,
                          std::int64_t minAge, TokenParts* parts) {
  const std::optional<SplitToken> split = SplitTokenText(Trim(token));
  if (!split) return TokenCheck::kMissing;
  const std::int64_t issued = ParseLeadingInt(split->issued);
  // parts is filled before the signature is checked, so the caller gets the time and nonce even of
  // a forged token.
  if (parts != nullptr) *parts = TokenParts{issued, std::string(split->nonce)};
  const std::string mac = HmacSha256(secret, SignedText(purpose, split->issued, split->nonce));
  if (secret.empty() || mac.empty() || !EqualSecrets(HexEncode(mac), split->signature)) {
    return TokenCheck::kForged;
  }
  // With now 1000, an issue time of 1050 lies within the allowance and gives age 0, while 1061 is
  // kAhead.
  if (issued - now > kTokenClockAllowance) return TokenCheck::kAhead;
  const std::int64_t age = now > issued ? now - issued : 0;
  if (age > maxAge) return TokenCheck::kExpired;
  // maxAge is tested first, so a token that fails both limits, possible only when minAge exceeds
  // maxAge, reports kExpired.
  if (age < minAge) return TokenCheck::kTooFresh;
  return TokenCheck::kValid;
}

std::string AdminFormPurpose(std::string_view action, std::string_view book) {
  return std::string(action) + ":" + std::string(book);
}

std::string PostFormPurpose(std::string_view book, std::string_view clientAddress) {
  // The client's network enters the purpose rather than its address, so a token served to one
  // address also checks for another address in the same FormNetworkOf network.
  return "post:" + std::string(book) + ":" + FormNetworkOf(clientAddress);
}

}  // namespace vellumo
