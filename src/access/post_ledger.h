#pragma once
// The post ledger ("Vellumo-posts.txt" beside the settings file): one line
// for each entry that a signed guestbook form made, in every book of the
// installation. A line remembers the form token's nonce, so that the same
// form sent twice (a reload, a bot replaying it) never makes a second
// entry and is answered with the entry it made; and the address the post
// came from, so that one address cannot sign faster than the settings
// allow. Lines older than a day go whenever the file is written: a form
// token lives one day, so its nonce is no use after that, and no rate
// window is longer.
//
// A line is six fields separated by single spaces:
//   <seconds since 1970, UTC> <nonce> <address> <book> <entry number> <identity>
// The nonce and the identity are hex digits, the book's name letters and
// digits, and the address is the client's (IPv4) or its /64 (IPv6) as
// PostAddressKey writes it, without spaces. The program alone writes the
// file; a line of any other shape is skipped when read and dropped when
// written. The file is private like the settings: it names visitors'
// addresses.
//
// Every reader and writer holds the ledger's lock file ("<ledger>.lock")
// for the whole of its look and its change, so that of two posts of one
// form at the same moment exactly one makes an entry.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vellumo {

constexpr std::string_view kPostLedgerFileName = "Vellumo-posts.txt";
// How long a line is kept: the life of a form token.
constexpr std::int64_t kPostLedgerKeepSeconds = 24 * 60 * 60;

struct LedgerLine {
  std::int64_t time = 0;  // when the entry was made, seconds since 1970 (UTC)
  std::string nonce;
  std::string address;  // as PostAddressKey writes it
  std::string book;
  int number = 0;  // the entry's number when it was made
  std::string identity;
};

// What the rate limit counts as one sender: an IPv4 address as it is, an
// IPv6 address as its /64 (one host may take any address in it), an
// IPv4-mapped address as its IPv4 address. Spaces and control characters,
// which no address holds, become '?' so that the line keeps its fields.
std::string PostAddressKey(std::string_view clientAddress);

// The lines of the ledger's text that have the ledger's shape, in file
// order.
std::vector<LedgerLine> ParseLedger(std::string_view text);

// The ledger's text: the lines made after now - kPostLedgerKeepSeconds, in
// order, each ended by "\n".
std::string LedgerText(const std::vector<LedgerLine>& lines, std::int64_t now);

// The line of the nonce, or nothing when no entry was made with it.
std::optional<LedgerLine> FindNonce(const std::vector<LedgerLine>& lines, std::string_view nonce);

// The rate limit: at most limit entries from the address within the window
// of windowSeconds before now (an entry exactly windowSeconds old has left
// it). A limit or window of 0 is no limit. Nothing when one more entry is
// within the limit; else the moment (seconds since 1970, UTC) from which it
// will be.
std::optional<std::int64_t> NextPostAllowedAt(const std::vector<LedgerLine>& lines,
                                              std::string_view address, std::int64_t now,
                                              int limit, std::int64_t windowSeconds);

// The ledger under its lock, for as long as this lives: read when the lock
// is had, written back with Record.
class PostLedger {
 public:
  explicit PostLedger(std::string ledgerPath);
  PostLedger(const PostLedger&) = delete;
  PostLedger& operator=(const PostLedger&) = delete;

  // False when the lock was not had within the bounded wait, or the ledger
  // could not be read: nothing may then be decided from it.
  bool held() const { return held_; }
  const std::vector<LedgerLine>& lines() const { return lines_; }

  // Adds the line and replaces the file with the lines kept at now. False
  // when the file could not be written.
  bool Record(const LedgerLine& line, std::int64_t now);

 private:
  std::string path_;
  std::unique_ptr<ExclusiveFileLock> lock_;
  bool held_ = false;
  std::vector<LedgerLine> lines_;
};

}  // namespace vellumo
