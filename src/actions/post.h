#pragma once
// Posting an entry: a POST to the guestbook without `confirm` is a visitor
// signing the book. The post is checked step by step, in a fixed order, and
// refused at the first check it fails: the form signature, the body, the
// trap field, the form token, the name, the e-mail address, the message,
// banned HTML, banned keywords, the number of links, and then, under the
// post ledger's locks, a form sent before and the rate limit of the sender.
// Every refusal is written to the book's log; a refusal for spam also puts
// the client on the block list and answers with status 406. The defences
// against scripts (the token, the trap field, the rate and link limits)
// never ban anybody, and every refusal but the trap's gives the visitor the
// form back, filled in with what was sent, so that nothing typed is lost.
// Only a post that passes every check touches the data file: one record is
// appended, the ledger remembers its form and address, "New-Entry" is
// logged, the mail alert runs when the book asks for one, and the browser is
// sent on to the guestbook page anchored at the new entry.
#include <string>
#include <string_view>

#include "actions/action.h"
#include "support/mail_alert.h"
#include "support/refused_posts.h"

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


// Answers the post: the refusal's page, or the guestbook page at the new
// entry (sent on to with 303 where header lines may be printed, so that a
// reload never posts again; shown at once otherwise). Returns the exit
// status.
Response PostEntry(RequestContext& ctx);

// The shape an e-mail address must have: at least 6 characters, something
// before the first '@' and at least four characters after it, and a last
// '.' after that '@' with at least two characters after it. Nothing else
// is looked at: spaces or a second '@' pass.
bool IsValidEmail(std::string_view text);

// A mail alert about an entry of this book, at the given alert level, with
// the book's and the mail program's settings filled in; the caller adds what
// it knows of the entry (address, name, event, link).
NewEntryAlert BookAlert(const RequestContext& ctx, int alertLevel, TimeValue entryTime);

}  // namespace vellumo
