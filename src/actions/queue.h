#pragma once
// Moderation: a book whose `Moderation` setting is "all" or "rules" holds
// new entries back until its administrator approves them
// (access/hold_rules.h says which). A held entry waits in the book's
// pending file (store/pending_store.h), which no visitor's page reads; the
// signer is told that the entry awaits approval. The administrator decides
// on the list of held entries (`admin&queue`) or through the signed links
// of the held entry's mail alert (`admin&decide`, support/moderation_link.h),
// and entries that wait longer than `HeldDays` are dropped.
//
// Every decision is a POST of a signed form under the administration's
// cross-site rules; the list's posts also pass the book's AdminFilter, while
// a link's post is let through by the link's own signature instead, so that
// an administrator can decide from anywhere the mail reaches.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.h"
#include "settings/settings.h"
#include "store/erasure.h"
#include "store/records.h"
#include "support/time_format.h"

namespace vellumo {

// An entry that the book's rules hold back, and why.
struct HeldPost {
  EntryRecord record;
  std::string reason;  // for the log: "every entry", "2 links", "new signer", ...
};

// Whether the book holds the new entry back, by its Moderation setting and
// rules; nothing when it goes into the book at once. The hold list is the
// book's HoldWordFile; a damaged one is put on record and still searched.
std::optional<HeldPost> HoldDecisionFor(RequestContext& ctx, const EntryRecord& record);

struct HoldAnswer {
  StoreStatus status = StoreStatus::kDone;
  bool full = false;  // the book holds kMaxHeldEntries already: nothing was written
  bool senderFull = false;  // the sender has its share already (SenderQueueFull): nothing was written
};

// Puts the entry into the book's pending file, unless the book or the
// sender has as many entries waiting as they may. The book's administrators
// (AdminFilter) have no share of their own to keep to.
HoldAnswer HoldForApproval(RequestContext& ctx, const EntryRecord& record);

// What follows a held entry: the event "Held-Entry" (the reason and the
// entry's identity as detail), the dropping of entries held too long, and
// the held entry's mail alert at the book's HeldAlertLevel, with links that
// approve and reject it.
void RecordHeldPost(RequestContext& ctx, const HeldPost& held, TimeValue entryTime,
                    bool emailGiven);

// The number of held entries for the administration menu, once an
// interrupted approval is finished and entries held too long are dropped;
// -1 for a book that does not moderate and holds nothing.
int HeldCountShown(RequestContext& ctx);

// `admin&queue`: the list of held entries; its POST approves, rejects,
// rejects and blocks, or (after a confirmation page) deletes every entry of
// an address in the book and among the held ones, then sends the browser
// back to the list (303) with a notice. Returns the exit status.
int ModerateQueue(RequestContext& ctx);

// `admin&decide`: a decision link. A GET shows what the link would do and
// the button that does it, and changes nothing; the button's POST decides
// once and sends the browser back to the link's page, which then says what
// was done. A forged link is refused ("Link-Forged", status 1), an expired
// one too ("Link-Expired", status 0).
int DecideByLink(RequestContext& ctx);

// Reads the setup form's Moderation field ("mo"): off, all or rules (any
// case); an empty or absent field keeps the setting, any other value is a
// problem named in problems.
void ApplyModerationField(std::string_view body, std::string_view boundary,
                          SavedBookSettings& settings, std::vector<std::string>& problems);

// The held entries of a person whose data is erased, counted; and taken
// out of the pending file.
int HeldEntriesOf(RequestContext& ctx, const ErasureTarget& target);
StoreStatus EraseHeldEntriesOf(RequestContext& ctx, const ErasureTarget& target);

}  // namespace vellumo
