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

// The list of held entries, with the notice of the decision the query
// names (`done`).
Response ShowQueue(RequestContext& ctx);

// `admin&queue`: the list of held entries; its POST approves, rejects,
// rejects and blocks, or (after a confirmation page) deletes every entry of
// an address in the book and among the held ones, then sends the browser
// back to the list (303) with a notice. Returns the exit status.
Response ModerateQueue(RequestContext& ctx);

// `admin&decide`: a decision link. A GET shows what the link would do and
// the button that does it, and changes nothing; the button's POST decides
// once and sends the browser back to the link's page, which then says what
// was done. A forged link is refused ("Link-Forged", status 1), an expired
// one too ("Link-Expired", status 0).
Response DecideByLink(RequestContext& ctx);

}  // namespace vellumo
