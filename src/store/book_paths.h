#pragma once
// The files of a book, all beside its data file and named after its title
// (the data file's name without ".dat"): for the book "Family",
//   Family.dat              the entry log (or the old file of records)
//   Family.idx              the index of the entry log
//   Family.pending          held entries; Family.pending.moving the journal
//                           of an approval under way
//   Family.signers          the signer index
//   Family.torn             bytes set aside (partial frames or records)
//   Family.lock             taken by one rewrite of the book at a time
//                           (compaction, conversion, erasure) and by the
//                           decisions on held entries
//   Family.base.bak, Family.YYYY-MM-DD.bak   the daily backups, and
//   Family.next-base.bak    the base a compaction prepared for the next one
//   Family.old-format-<moment>.bak           the old file a conversion kept
// Temporary files carry the name of what makes them (Family.compact.dat,
// Family.convert.idx, ...) and are removed by the next writer of the book
// once nothing is making them any more.
#include <string>

namespace vellumo {

struct BookPaths {
  std::string directory;  // with its trailing '/', or empty
  std::string title;
  std::string log;
  std::string index;
  std::string pending;
  std::string moving;
  std::string signers;
  std::string torn;
  std::string lock;
  std::string base;
  std::string nextBase;
  std::string merging;  // the note of a day's backup being added to the base
  // The temporary files of a compaction; compactLog is made first and given
  // its place last, so while it is missing none of the others is left.
  std::string compactLog, compactIndex, compactSigners, compactBase;
  // The temporary files of a conversion, convertLog first and last likewise.
  std::string convertLog, convertIndex, convertPending;
  // Written only under the entry log's exclusive lock.
  std::string backupTemporary, signersTemporary;
};

BookPaths PathsOf(const std::string& dataPath);

}  // namespace vellumo
