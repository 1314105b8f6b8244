#pragma once
// Start-up and the settings: the fixed sequence that runs before anything
// request-specific (the paths from the executable's own location, the
// query, a console start, `help`, the client address, the book's name),
// then the settings of the book, the client behind a trusted proxy, and the
// book's record count before any action reads records.
#include <string_view>

#include "actions/action.h"

namespace vellumo {

// Derives every path from the executable's path, answers a console start
// and insists on a client address. Nothing when the run goes on; else the
// exit status to end with, the answer already printed.
StepResult StartUp(RequestContext& ctx, std::string_view executablePath);

// Settles the book: its name from the query (letters and digits once
// decoded; a refusal goes to the default book's log) and its paths.
StepResult SettleBook(RequestContext& ctx);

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

// Creates a missing keyword file when the book's spam filter is on and
// reads the rest of the CGI environment.
void CompleteStartUp(RequestContext& ctx);

// The country of the client, when `UseGeoIP` is on and the web server
// supplies it.
void ReadRequestOptions(RequestContext& ctx);

// Counts the book's records from its data file, under the file's shared
// lock; the position without `pos` is the newest entry. Nothing is written.
// A data file of odd size is settled: a torn last record is set aside and
// the run goes on; an old-format file ends the run, converted when
// `AutoConvertDB` is on, otherwise refused with a notice. A book busy for
// longer than the wait ends the run with "try again".
StepResult BringRecordCountInLine(RequestContext& ctx);

}  // namespace vellumo
