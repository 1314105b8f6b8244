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

// Answers the post: the refusal's page, or the guestbook page at the new
// entry (sent on to with 303 where header lines may be printed, so that a
// reload never posts again; shown at once otherwise). Returns the exit
// status.
int PostEntry(RequestContext& ctx);

// The post ledger's folder beside the settings file, ending in '/'.
std::string PostLedgerFolder(const RequestContext& ctx);

// The posts the book refused in the last kRefusedPostDays days, counted
// from its event log (nothing when the log cannot be read).
RefusedPosts RefusedPostsOf(const RequestContext& ctx);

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
