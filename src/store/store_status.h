#pragma once
// How an operation on a book's files went, as the pages report it, and the
// mapping from what the data file layer says to it.
#include "platform/data_file.h"

namespace vellumo {

enum class StoreStatus {
  kDone,
  kBusy,        // a lock was not had within the wait
  kNoSpace,     // the disk is full
  kUnreadable,  // the data file cannot be opened or read
  kFailed,      // a rewrite failed; the book is as it was (see the message)
};

// A file that is locked, or missing (nothing to read yet), is fine to go on
// with; a lock not had in time is busy; anything else is unreadable.
StoreStatus StatusOf(LockedDataFile::State state);

// A write that failed for want of space, or for another reason.
StoreStatus StatusOf(WriteFailure failure);

}  // namespace vellumo
