#pragma once
// The conversion of a book of the old format (fixed records, store/
// records.h) to the current one, in one step that `Vellumo --convert NAME`
// and the administration page's button both call.
//
// Under the book's lock and the old file's exclusive lock, every whole
// record becomes an entry frame (text decoded from windows-1252, the date
// and time read through the local zone, the old identity kept so that a
// confirmation page made before still names the entry; a blank record,
// the trace of a deleted entry, becomes a hole so that numbers stay),
// written to Family.convert.dat with its index, flushed; then the old file
// keeps a second name, Family.old-format-<moment>.bak, and the new log takes
// the data file's name in one rename, so the name always holds the whole old
// book or the whole new one. All or none: a full disk (the free space is
// checked first, and every write can fail) refuses with nothing changed.
//
// Both record sizes are known (4235 bytes, and the older 4189); a file with
// a torn end of either size converts its whole records and sets only the
// tail aside (Family.torn). The held entries are converted too, after any
// approval the old code left half done is finished, and the old daily
// copies are kept as Family.old-format-YYYY-MM-DD.bak, since the new daily
// backups use their names.
#include <string>

#include "store/book_paths.h"
#include "store/current_book.h"

namespace vellumo {

struct Converted {
  StoreStatus status = StoreStatus::kDone;
  bool alreadyCurrent = false;  // nothing to do
  int entries = 0;              // entries converted (holes not counted)
  long long setAsideBytes = 0;  // a torn end set aside
  std::string oldFileKept;      // where the old file is kept
};

Converted ConvertToCurrent(const BookPaths& paths, const BookOptions& options);

}  // namespace vellumo
