#pragma once
// Routing: completes the request's context once start-up is through, and
// makes the access decisions that stand between a client and each action,
// in the order the request driver calls them: the book's offline state, the
// block list, the book's binding to one web site, and the address filters
// that guard administration. It also brings the book's record count in line
// with its data file before any action reads records.
#include "request.h"

namespace vellumo {

// Reads the settings, or creates the settings file with the program-wide
// defaults when it is missing (the request is then served with the
// defaults, and the position starts at 1).
void LoadOrCreateSettings(RequestContext& ctx);

// A request that comes from a proxy in `TrustedProxies` takes its client
// address from the proxy's X-Forwarded-For or Forwarded header
// (access/proxy_headers.h). It runs as soon as the settings are read, so
// that every event, the block list, the address filters and the entry
// itself name the client and not the proxy.
void TakeClientFromProxyHeaders(RequestContext& ctx);

// Answers `helpindex`, creates a missing keyword file when the book's spam
// filter is on, derives the display values and reads the rest of the CGI
// environment.
StepResult CompleteStartUp(RequestContext& ctx);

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

// The country of the client, when `UseGeoIP` is on and the web server
// supplies it; `noframe` turns the framed header off for this request.
void ReadRequestOptions(RequestContext& ctx);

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

// Counts the book's records from its data file, under the file's shared
// lock; the position without `pos` is the newest entry. Nothing is written.
// A data file of odd size is settled: a torn last record is set aside and
// the run goes on; an old-format file ends the run, converted when
// `AutoConvertDB` is on, otherwise refused with a notice. A book busy for
// longer than the wait ends the run with "try again".
StepResult BringRecordCountInLine(RequestContext& ctx);

}  // namespace vellumo
