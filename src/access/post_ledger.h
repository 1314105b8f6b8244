#pragma once
// The post ledger: the folder "Vellumo-posts" beside the settings file,
// shared by every book of the installation. It remembers each signed
// guestbook form that made an entry, so that the same form sent twice (a
// reload, a bot replaying it) never makes a second entry and is answered
// with the entry it made; and when each sender signed, so that one sender
// cannot sign faster than the settings allow.
//
// A post reads and writes only the few small files its form and its sender
// belong to, so that its cost does not grow with the day's traffic:
// - form files "n" and three hex digits (4096 of them): the lines of the
//   forms whose nonce begins with those digits,
//     <seconds since 1970, UTC> <nonce> <book> <entry number> <identity>
//   kept for kPostLedgerKeepSeconds, the life of a form token;
// - sender files "s" and three hex digits (4096 of them): the lines
//     <seconds since 1970, UTC> <sender>
//   kept for the rate limit's window. A sender is not written as an
//   address: it is a keyed hash (HMAC-SHA-256 under a key drawn from the
//   site secret) of a sender key (SenderKeysOf), so the ledger names nobody,
//   and nobody without the secret can tell whose lines they are or aim at
//   one file.
// The nonce and the identity are hex digits and a book's name letters and
// digits of any length. A line of any other shape is skipped when read and
// dropped when written.
//
// A file is read and replaced under a lock file "l" and two hex digits (one
// of 256, shared by the form and sender files whose names continue with
// those digits: a lock file can never be removed, so there are few of
// them), held for the whole of a post's look and change, so that of
// two posts of one form at the same moment exactly one makes an entry, and
// the posts of one sender are counted one after another. A post takes its
// locks in the order of their names, so two posts never wait for each other
// in a circle. Every file is written whole by a rename and never flushed to
// disk: a power cut that lost the last lines would only let a form be sent
// once more, or a signer post again sooner, on that day.
//
// Lines that have aged out go whenever their file is written; a file that
// is no longer written is emptied and removed by later posts, each of which
// looks at one form file and one sender file more (TidyPostLedger).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vellumo {

constexpr std::string_view kPostLedgerFolderName = "Vellumo-posts";
// The single file of earlier versions, removed when the folder is made.
constexpr std::string_view kOldPostLedgerFileName = "Vellumo-posts.txt";
// How long a form's line is kept: the life of a form token (a day) and the
// minute a token may be dated ahead of the clock.
constexpr std::int64_t kPostLedgerKeepSeconds = 24 * 60 * 60 + 60;

// The budget of the widest sender key, an IPv6 /48, as a multiple of the
// budget of one host.
constexpr int kWidestSenderShare = 8;

// One thing the rate limit counts, and its budget as a multiple of
// PostLimit.
struct SenderKey {
  std::string text;
  int share = 1;
};

// What the rate limit counts as one sender: an IPv4 address as it is, an
// IPv4-mapped address as its IPv4 address, and an IPv6 address as its /64
// (one host may take any address in it) with a budget of one PostLimit, and
// also as its /56 and /48 with four and eight: a site is given a /48 or a
// /56, and a script rotating through its /64s meets those budgets. Any other
// text is one sender as it is.
std::vector<SenderKey> SenderKeysOf(std::string_view clientAddress);

// The sender's name in the ledger: 32 upper-case hex digits, the first half
// of the HMAC-SHA-256 of the key's text under ledgerKey (LedgerKeyOf).
std::string SenderName(std::string_view ledgerKey, std::string_view keyText);
// The ledger's key, drawn from the site secret: forms, links and the ledger
// never share a key. Empty for an empty secret.
std::string LedgerKeyOf(std::string_view secret);

struct FormLine {
  std::int64_t time = 0;  // when the entry was made, seconds since 1970 (UTC)
  std::string nonce;
  std::string book;
  int number = 0;  // the entry's number when it was made; 0 for a held entry
  std::string identity;
};

struct SenderLine {
  std::int64_t time = 0;
  std::string sender;  // SenderName
};

// The lines of a form file's or a sender file's text that have its shape,
// in file order.
std::vector<FormLine> ParseFormLines(std::string_view text);
std::vector<SenderLine> ParseSenderLines(std::string_view text);

// A file's text: the lines made after keepAfter, in order, each ended by
// "\n".
std::string FormLinesText(const std::vector<FormLine>& lines, std::int64_t keepAfter);
std::string SenderLinesText(const std::vector<SenderLine>& lines, std::int64_t keepAfter);

// The rate limit of one sender: at most limit entries within the window of
// windowSeconds before now (an entry exactly windowSeconds old has left
// it). A limit or window of 0 is no limit. Nothing when one more entry is
// within the limit; else the moment (seconds since 1970, UTC) from which it
// will be.
std::optional<std::int64_t> NextPostAllowedAt(const std::vector<SenderLine>& lines,
                                              std::string_view sender, std::int64_t now,
                                              int limit, std::int64_t windowSeconds);

// The files of the ledger's folder (ending in '/') that a form's nonce and a
// sender's name belong to, and the lock file that guards a file.
std::string FormFilePath(const std::string& folder, std::string_view nonce);
std::string SenderFilePath(const std::string& folder, std::string_view sender);
std::string LedgerLockPath(const std::string& folder, std::string_view filePath);

// The ledger of one post, under its locks for as long as this lives: the
// form file of its nonce and the sender files of the client's keys, read
// when the locks are had, written back with Record. The folder is made when
// missing.
class PostLedger {
 public:
  PostLedger(const std::string& folder, std::string_view ledgerKey, std::string_view nonce,
             std::string_view clientAddress);
  PostLedger(const PostLedger&) = delete;
  PostLedger& operator=(const PostLedger&) = delete;
  ~PostLedger();

  // False when a lock was not had within the bounded wait, or a file could
  // not be read: nothing may then be decided from it.
  bool held() const { return held_; }

  // The line of this post's nonce: the entry its form made before.
  std::optional<FormLine> FormSentBefore() const;

  // The rate limit over every key of the client (SenderKeysOf), each with
  // its share of limit: the latest moment any of them allows the next entry.
  std::optional<std::int64_t> NextPostAllowedAt(std::int64_t now, int limit,
                                                std::int64_t windowSeconds) const;

  // Adds the form's line, and, when windowSeconds is above 0, a line for
  // each of the client's keys, and writes the files back with the lines
  // still kept at now. False when a file could not be written.
  bool Record(const FormLine& line, std::int64_t now, std::int64_t windowSeconds);

 private:
  struct Locks;
  struct Sender {
    std::string name;  // SenderName
    int share = 1;
    std::string path;  // its sender file
  };
  struct SenderFile {
    std::string path;
    std::vector<SenderLine> lines;
  };
  std::string nonce_;
  std::string formPath_;
  std::vector<Sender> senders_;  // one per key, in SenderKeysOf's order
  std::vector<SenderFile> senderFiles_;
  std::unique_ptr<Locks> locks_;
  bool held_ = false;
  std::vector<FormLine> formLines_;
};

// Looks at one form file and one sender file that the nonce's later digits
// pick (the nonce is random, so over many posts every file is looked at),
// each under its lock: lines aged out by now go, and a file left empty is
// removed. Sender lines are kept for windowSeconds (0: none).
void TidyPostLedger(const std::string& folder, std::string_view nonce, std::int64_t now,
                    std::int64_t windowSeconds);

// How many sender lines the ledger holds of a client address's keys; and
// takes them out of their files. An erasure's share of the ledger: form
// lines name no sender. EraseSenderLines gives false when a file could not be
// rewritten.
int SenderLinesOf(const std::string& folder, std::string_view ledgerKey,
                  std::string_view clientAddress);
bool EraseSenderLines(const std::string& folder, std::string_view ledgerKey,
                      std::string_view clientAddress);

}  // namespace vellumo
