#pragma once
// The book's data as its owner takes it away: the whole book as a download
// from the administration page, in the formats of the command line's export
// (store/book_export.h); and one person's data as they ask for it to go:
// the erasure of everything the book keeps of an e-mail or client address
// (store/erasure.h).
#include "actions/action.h"

namespace vellumo {

// `admin&export`: a POST of the administration page's download form (field
// `format`: "json" or "csv") answers with the book's entries as a file to
// save; anything else shows the administration view. Returns the exit
// status.
Response DownloadBook(RequestContext& ctx);

// `admin&erase`: a POST of the administration page's erasure form (field
// `who`: an e-mail or client address) shows what would go, on a
// confirmation page; its confirmed POST erases it and goes on to the
// administration view. Anything else shows the administration view.
Response EraseAddress(RequestContext& ctx);

}  // namespace vellumo
