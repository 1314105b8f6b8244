#pragma once
// The guards that stand between a client and each action, in the order the
// driver calls them: the book's offline state, the block list, the book's
// binding to one web site, and the address filters, the host and the origin
// of a change that guard administration (kGuards).
#include "actions/action.h"

namespace vellumo {

// A book that is offline (`Locked`) answers with a notice, the page and
// the feed alike; only a request that an administrative action will answer
// passes (administrative: the route that answers it says so, whatever
// words the query holds besides).
StepResult RefuseOfflineBook(RequestContext& ctx, bool administrative);

// A client that the block list names is refused, administrative requests
// included, and the refusal is logged as "IP-Banned".
StepResult RefuseBlockedClient(RequestContext& ctx);

// A book bound to one web site (`Host`) refuses requests for other hosts.
StepResult RefuseOtherSite(RequestContext& ctx);

// The address checks that guard the administrative actions, one row each.
enum class AddressGuard {
  kBlockFilter,  // the block-list editor
  kKeywords,     // the keyword-list editor
  kSetupPage,    // the setup page or its save, first check
  kSetupAdmin,   // the setup page or its save, second check
  kCreateBook,   // creating a book that has no data file
  kLock,         // taking the book offline or back online
  kAdmin,        // the administration view and deletions
  kExport,       // the download of the book's entries
  kErase,        // the erasure of one person's entries
  kHoldWords,    // the hold-list editor
  kModerate,     // the list of held entries and the decisions on it
  kDecide,       // a decision link from a mail alert: signed, for any address
};

// Applies the guard's filters in order: a client passes a filter that is
// empty or that covers its address. A client that fails one is refused with
// the guard's message and event (the user agent as detail), status 1.
StepResult CheckAddress(RequestContext& ctx, AddressGuard guard);

// The guard of an administrative action: its address filters, then the
// host the administration answers under, then, for a request that would
// change something, the check that the administrator made it on this site's
// own pages with a form this site signed for the action and the book.
// Nothing when the action may run.
StepResult PassGuard(RequestContext& ctx, AddressGuard guard);

}  // namespace vellumo
