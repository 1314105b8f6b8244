#pragma once
// The rules that hold a new entry for the administrator's approval instead
// of putting it in the book at once, as plain functions of values. A book's
// `Moderation` setting names the rule set: "off" (every entry goes in, as
// books always did), "all" (every entry waits), or "rules": an entry waits
// when it holds a link, when it holds a word or phrase of the hold list, or
// when its signer has never been approved (neither the address nor the
// e-mail address stands on an entry of the book).
//
// The rules are asked in that order, cheapest first: links and the hold
// list look at the entry alone, while knowing the signer takes a pass over
// the whole book, which is made only when nothing else held the entry.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

enum class Moderation { kOff, kAll, kRules };

// The setting's word, letter case ignored: "off", "all" or "rules". A
// missing or empty value is "off", the books' behaviour before moderation
// existed. Any other word holds every entry: a misspelt setting must never
// let entries through that the administrator meant to see first.
Moderation ModerationOf(std::string_view setting);

// The word the settings file and the setup page use.
std::string_view ModerationWord(Moderation moderation);

// Why an entry waits; kNone when it goes into the book at once.
enum class HoldReason { kNone, kEveryEntry, kLinks, kHoldWord, kNewSigner };

// What the rules look at, found out beforehand. signerKnown matters only
// when neither links nor a hold word held the entry.
struct HoldFacts {
  std::size_t links = 0;
  bool holdWordFound = false;
  bool signerKnown = true;
};

// The first rule of the book's set that holds the entry.
HoldReason FirstHoldReason(Moderation moderation, const HoldFacts& facts);

// What the log says of the reason: "every entry", "2 links", "hold word
// "casino"", "new signer".
std::string HoldReasonText(HoldReason reason, std::size_t links, std::string_view holdWord);

// The text the hold list is searched in: the entry's name, e-mail address
// and message, each on a line of its own, so that a word never runs from
// one field into the next.
std::string HeldEntryText(const EntryRecord& entry);

// Whether an entry of the book was written by the signer: its address is
// the same address (IPv6 in any spelling, an IPv4-mapped address as its IPv4
// one), or it carries the same e-mail address (not empty, letter case
// ignored).
bool SameSigner(const EntryRecord& earlier, std::string_view address, std::string_view email);

// Whether the sender of a new entry already has its share of the held
// entries, so that one sender cannot fill the queue: perSender entries of
// one host (an IPv4 address, an IPv6 /64), and four and eight times as many
// of an IPv6 /56 and /48 (SenderKeysOf). heldAddresses are the addresses the
// held entries keep. A book that keeps only its signers' networks
// (ShortAddresses) knows its held entries by network alone: keptAddress, the
// new entry's network, then counts with the budget of a /48. A perSender of
// 0 or less sets no limit.
bool SenderQueueFull(const std::vector<std::string>& heldAddresses,
                     std::string_view clientAddress, std::string_view keptAddress, int perSender);

// Whether a held entry has waited longer than heldDays days at now: its date
// and time lie more than heldDays x 24 hours back. A day count below 1 counts
// as 1.
bool HeldTooLong(const EntryRecord& entry, TimeValue now, int heldDays);

}  // namespace vellumo
