#pragma once
// Daily backups of a book in the current format. Before the first change of
// a day, the day's backup is made of what the entry log gained since the
// last backup, so the day's first post copies only the previous day's
// appends:
//   Family.base.bak        a full copy of the log from a generation's start,
//                          header included
//   Family.YYYY-MM-DD.bak  the raw bytes appended between the previous
//                          backup and that day's first change
// So `cat Family.base.bak Family.2026-12-0*.bak > Family.dat` (in date
// order, up to the day wanted) gives the book as it stood before that day's
// first change; Family.idx and Family.signers are then made again from it.
//
// The last backup's end is the base's size plus the day files' sizes. When
// the base's generation is not the log's (a compaction or a conversion made
// a new log), the next backup starts a new base and removes the old day
// files: the base the compaction prepared (Family.next-base.bak, a copy of
// the new log as it wrote it) when there is one, else a full copy of the log.
// Of the day files, the last `DailyBackups` are kept; an older one is added
// to the end of the base and removed (a note, Family.base.merging, lets a
// run killed in between be undone). Every file is written under a temporary
// name, flushed and renamed, so a backup name never holds a partial copy.
#include <string>
#include <vector>

#include "store/book_log.h"
#include "store/current_book.h"

namespace vellumo {

// Makes the day's backup unless it exists, with the log held by a writer
// that has caught up (so it ends at a whole frame).
BackupOutcome KeepTodaysBackup(const BookLog& writer, const BookOptions& options);

// The local date that names a change's backup.
TimeValue BackupDay(const BookOptions& options);

// Writes the bytes [0, length) of a new log into a file that becomes the
// next base (compaction and conversion call it before putting the new log in
// place). False when the copy could not be made; the backups then start a
// new base from the log itself.
bool CopyToFile(const BookFile& source, long long from, long long length,
                const std::string& path);

// The backup files of the book that exist: the base, the prepared base and
// the day files, oldest day first.
std::vector<std::string> BackupFilesOf(const BookPaths& paths);

}  // namespace vellumo
