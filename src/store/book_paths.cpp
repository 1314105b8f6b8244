/*
 * Derives every file name of a book from its data file's path: most join the directory, the title
 * and a fixed suffix, while the pending, moving and torn names come from helpers given the data
 * path itself.
 */
#include "store/book_paths.h"

#include "store/book_store.h"
#include "store/maintenance.h"
#include "store/pending_store.h"
#include "text/text.h"

namespace vellumo {

BookPaths PathsOf(const std::string& dataPath) {
  BookPaths paths;
  paths.directory = DirectoryPrefix(dataPath);
  paths.title = std::string(FileTitleOf(dataPath));
  // With directory "books/" and title "Family", the stem is "books/Family", so the index becomes
  // "books/Family.idx".
  const std::string stem = paths.directory + paths.title;
  // The log keeps the data path exactly as given.
  paths.log = dataPath;
  paths.index = stem + ".idx";
  paths.pending = PendingFilePath(dataPath);
  paths.moving = MovingFilePath(dataPath);
  paths.signers = stem + ".signers";
  paths.torn = TornFilePath(dataPath);
  paths.lock = stem + ".lock";
  paths.base = stem + ".base.bak";
  paths.nextBase = stem + ".next-base.bak";
  paths.merging = stem + ".base.merging";
  paths.compactLog = stem + ".compact.dat";
  paths.compactIndex = stem + ".compact.idx";
  paths.compactSigners = stem + ".compact.signers";
  paths.compactBase = stem + ".compact.base";
  paths.convertLog = stem + ".convert.dat";
  paths.convertIndex = stem + ".convert.idx";
  paths.convertPending = stem + ".convert.pending";
  paths.backupTemporary = stem + ".backup.new";
  paths.signersTemporary = stem + ".signers.new";
  return paths;
}

}  // namespace vellumo
