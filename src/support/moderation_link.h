#pragma once
// The links in the mail alert of a held entry: one approves the entry, one
// rejects it, each for one named entry of one book. A link is
//   <script address>?book=<book>&admin&decide=<approve|reject>&entry=<identity>&link=<token>
// where the token is a form token (support/form_token.h) whose purpose names
// the decision, the book and the entry, signed with a key drawn from the
// site secret for links alone; so no form token of a page is a link, no
// link is a form token, and a link decides nothing but its own entry.
//
// A link is good for kDecisionLinkDays days from the alert and for one use:
// the ledger of used links ("Vellumo-links.txt" beside the settings file)
// remembers each token's nonce for as long as a link lives. A line is
//   <seconds since 1970, UTC> <nonce> <decision> <book> <identity>
// and every reader and writer holds "<ledger>.lock" for its look and its
// change, so that a link sent twice at the same moment decides once.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "support/form_token.h"

namespace vellumo {

enum class Decision { kApprove, kReject };

// "approve" or "reject", letter case ignored.
std::optional<Decision> DecisionOf(std::string_view word);
std::string_view DecisionWord(Decision decision);

constexpr int kDecisionLinkDays = 7;
constexpr std::int64_t kDecisionLinkMaxAge = kDecisionLinkDays * 24 * 60 * 60;
constexpr std::string_view kUsedLinksFileName = "Vellumo-links.txt";

// What a link decides.
struct DecisionTarget {
  std::string book;
  std::string identity;
  Decision decision = Decision::kApprove;
};

// The token of a link issued at now (seconds since 1970, UTC) with the given
// nonce bytes; empty when the secret is empty.
std::string MakeDecisionToken(std::string_view secret, const DecisionTarget& target,
                              std::int64_t now, std::string_view nonce);
// The same with a fresh nonce.
std::string IssueDecisionToken(std::string_view secret, const DecisionTarget& target,
                               std::int64_t now);

// Checks a link's token for what the link names: signed for exactly that
// decision, book and entry, and no older than kDecisionLinkMaxAge. parts
// gets the token's time and nonce when its shape is right.
TokenCheck CheckDecisionToken(std::string_view secret, const DecisionTarget& target,
                              std::string_view token, std::int64_t now, TokenParts* parts);

// The query of a link (after the '?').
std::string DecisionQuery(const DecisionTarget& target, std::string_view token);

struct UsedLink {
  std::int64_t time = 0;  // when it was used, seconds since 1970 (UTC)
  std::string nonce;
  std::string decision;
  std::string book;
  std::string identity;
};

// The lines of the ledger's text that have its shape, in file order.
std::vector<UsedLink> ParseUsedLinks(std::string_view text);
// The ledger's text: the lines of the last kDecisionLinkMaxAge seconds.
std::string UsedLinksText(const std::vector<UsedLink>& lines, std::int64_t now);
std::optional<UsedLink> FindUsedLink(const std::vector<UsedLink>& lines, std::string_view nonce);

// The ledger under its lock for as long as this lives.
class UsedLinks {
 public:
  explicit UsedLinks(std::string ledgerPath);
  UsedLinks(const UsedLinks&) = delete;
  UsedLinks& operator=(const UsedLinks&) = delete;

  // False when the lock was not had within the wait or the ledger could not
  // be read: no link may be used then.
  bool held() const { return held_; }
  const std::vector<UsedLink>& lines() const { return lines_; }

  // Adds the line and replaces the file with the lines kept at now.
  bool Record(const UsedLink& line, std::int64_t now);

 private:
  std::string path_;
  std::unique_ptr<ExclusiveFileLock> lock_;
  bool held_ = false;
  std::vector<UsedLink> lines_;
};

}  // namespace vellumo
