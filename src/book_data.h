#pragma once
// The book's data as its owner takes it away: the whole book as a download
// from the administration page, in the formats of the command line's export
// (store/book_export.h).
#include "request.h"

namespace vellumo {

// `admin&export`: a POST of the administration page's download form (field
// `format`: "json" or "csv") answers with the book's entries as a file to
// save; anything else shows the administration view. Returns the exit
// status.
int DownloadBook(RequestContext& ctx);

}  // namespace vellumo
