/*
 * Maps the Moderation setting to its enum and back through one word table, picks the first rule
 * that holds a new entry, and builds the texts a hold is logged with and searched in. SameSigner,
 * SenderQueueFull and HeldTooLong decide who wrote an earlier entry, whether a sender's share of
 * held entries is used up and whether a held entry is overdue. The functions share no state beyond
 * constant tables and can be called in any order.
 */
#include "access/hold_rules.h"

#include <array>

#include "access/post_ledger.h"
#include "store/erasure.h"
#include "text/format.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

struct ModerationName {
  Moderation moderation;
  std::string_view word;
};
// The same rows serve both directions; the first row, "off", is also ModerationWord's answer for a
// value with no row.
constexpr std::array<ModerationName, 3> kModerationNames = {{
    {Moderation::kOff, "off"},
    {Moderation::kAll, "all"},
    {Moderation::kRules, "rules"},
}};

constexpr TimeValue kSecondsPerDay = 86400;

// Compares canonical forms when both texts have one; otherwise only identical non-empty texts
// match, so two empty addresses are never the same.
bool SameAddress(std::string_view a, std::string_view b) {
  const std::optional<std::string> first = CanonicalClientAddress(a);
  const std::optional<std::string> second = CanonicalClientAddress(b);
  if (first && second) return *first == *second;
  // An address that is no plain address (a network kept by ShortAddresses)
  // is the same only as the very same text.
  return !a.empty() && a == b;
}

}  // namespace

Moderation ModerationOf(std::string_view setting) {
  const std::string_view word = Trim(setting);
  if (word.empty()) return Moderation::kOff;
  for (const ModerationName& row : kModerationNames) {
    if (EqualsNoCase(word, row.word)) return row.moderation;
  }
  return Moderation::kAll;
}

std::string_view ModerationWord(Moderation moderation) {
  for (const ModerationName& row : kModerationNames) {
    if (row.moderation == moderation) return row.word;
  }
  return kModerationNames.front().word;
}

HoldReason FirstHoldReason(Moderation moderation, const HoldFacts& facts) {
  switch (moderation) {
    case Moderation::kOff:
      return HoldReason::kNone;
    case Moderation::kAll:
      return HoldReason::kEveryEntry;
    case Moderation::kRules:
      break;
  }
  // Links and hold words are tested before signerKnown, so a false signerKnown changes nothing
  // when either of them already holds the entry.
  if (facts.links > 0) return HoldReason::kLinks;
  if (facts.holdWordFound) return HoldReason::kHoldWord;
  if (!facts.signerKnown) return HoldReason::kNewSigner;
  return HoldReason::kNone;
}

std::string HoldReasonText(HoldReason reason, std::size_t links, std::string_view holdWord) {
  switch (reason) {
    case HoldReason::kNone:
      return std::string();
    case HoldReason::kEveryEntry:
      return "every entry";
    case HoldReason::kLinks:
      return Counted(static_cast<long long>(links), "link", "links");
    case HoldReason::kHoldWord:
      return Format("hold word \"%s\"", holdWord);
    case HoldReason::kNewSigner:
      return "new signer";
  }
  return std::string();
}

std::string HeldEntryText(const EntryRecord& entry) {
  std::string text(FieldText(entry.name));
  text += '\n';
  text += FieldText(entry.email);
  text += '\n';
  text += FieldText(entry.message);
  return text;
}

bool SameSigner(const EntryRecord& earlier, std::string_view address, std::string_view email) {
  if (IsEmptyRecord(earlier)) return false;
  if (SameAddress(EntryAddress(earlier), address)) return true;
  const std::string_view known = Trim(FieldText(earlier.email));
  const std::string_view given = Trim(email);
  // An earlier entry with no e-mail address never matches on e-mail, not even a new entry whose
  // e-mail is empty too.
  return !known.empty() && EqualsNoCase(known, given);
}

bool SenderQueueFull(const std::vector<std::string>& heldAddresses,
                     std::string_view clientAddress, std::string_view keptAddress, int perSender) {
  if (perSender <= 0) return false;
  std::vector<SenderKey> keys = SenderKeysOf(clientAddress);
  // The kept network is counted as one more key, with the widest budget, only when it differs from
  // the client's own text.
  if (keptAddress != clientAddress) keys.push_back(SenderKey{std::string(keptAddress), kWidestSenderShare});
  std::vector<int> counts(keys.size(), 0);
  for (const std::string& held : heldAddresses) {
    for (const SenderKey& heldKey : SenderKeysOf(held)) {
      // Each held address adds one to every key it shares with the new sender.
      for (std::size_t i = 0; i < keys.size(); ++i) counts[i] += heldKey.text == keys[i].text;
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // For a key with share 1 and perSender 3, three held entries already fill it, since the test
    // is >=.
    if (counts[i] >= perSender * keys[i].share) return true;
  }
  return false;
}

bool HeldTooLong(const EntryRecord& entry, TimeValue now, int heldDays) {
  const TimeValue written = ParseRecordDateTime(FieldText(entry.date), FieldText(entry.time));
  const TimeValue days = heldDays < 1 ? 1 : heldDays;
  // The comparison is strict: with heldDays 2, an entry written exactly 172800 seconds before now
  // is not yet too long.
  return now - written > days * kSecondsPerDay;
}

}  // namespace vellumo
