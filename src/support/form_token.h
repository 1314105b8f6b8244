#pragma once
// Form tokens: a hidden field in every form that changes something. A token
// holds the moment it was issued and a random nonce, and a signature of both
// and of what the form is for (its purpose: the action and the book), made
// with the site secret. Only this site's own pages can hand out a token that
// checks, so a page elsewhere that makes the administrator's browser post a
// form gets nothing done; and a token for one action or book does nothing
// for another.
//
// The text is "<issued>-<nonce>-<signature>": the issue time in seconds
// since 1970 (UTC) in decimal, then the nonce and the signature in
// upper-case hex digits.
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo {

constexpr std::size_t kTokenNonceSize = 16;
// How far ahead of the clock a token's issue time may lie: a clock set back
// by a few seconds (a time service correcting it) must not refuse the forms
// it served a moment ago. A token further ahead was not issued by this clock.
constexpr std::int64_t kTokenClockAllowance = 60;

enum class TokenCheck {
  kValid,
  kMissing,  // no token, or one that is not of the token's shape
  kForged,   // the signature does not check: made elsewhere, or for another purpose
  kExpired,  // older than the form's time limit
  kTooFresh, // sent back sooner than a person could have filled in the form
  kAhead,    // issued more than kTokenClockAllowance seconds after now
};

struct TokenParts {
  std::int64_t issued = 0;
  std::string nonce;  // hex
};

// A token for the purpose, issued at now (seconds since 1970, UTC), with the
// given random nonce bytes. Empty when the secret is empty.
std::string MakeFormToken(std::string_view secret, std::string_view purpose, std::int64_t now,
                          std::string_view nonce);

// The same with a fresh nonce from the kernel's random source.
std::string IssueFormToken(std::string_view secret, std::string_view purpose, std::int64_t now);

// Checks a token sent back for the purpose at now: it must be of the token's
// shape, signed with the secret for this purpose, no older than maxAge
// seconds and at least minAge seconds old. A token issued at most
// kTokenClockAllowance seconds in the future counts as issued now; one
// issued later is kAhead, so that no token lives longer than maxAge from the
// moment it was handed out. parts gets the token's time and nonce when its
// shape is right.
TokenCheck CheckFormToken(std::string_view secret, std::string_view purpose,
                          std::string_view token, std::int64_t now, std::int64_t maxAge,
                          std::int64_t minAge, TokenParts* parts = nullptr);

// What an administrative form's token is signed for: "<action>:<book>", so
// that a token of one form does nothing for another form or book.
std::string AdminFormPurpose(std::string_view action, std::string_view book);

// What a guestbook form's token is signed for: "post:<book>:<network>", the
// book and the network of the client it was served to (FormNetworkOf). A
// script that gathers many forms from one network and waits the fill time
// once for all of them can post them only from that network, where the rate
// limit counts them.
std::string PostFormPurpose(std::string_view book, std::string_view clientAddress);

}  // namespace vellumo
