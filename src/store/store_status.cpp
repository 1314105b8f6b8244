/*
 * Maps the data file layer's lock states and write failures to the statuses the pages report; a
 * missing file counts as done, since nothing is there yet to read.
 */
#include "store/store_status.h"

namespace vellumo {

StoreStatus StatusOf(LockedDataFile::State state) {
  switch (state) {
    case LockedDataFile::State::kLocked:
    case LockedDataFile::State::kMissing:
      return StoreStatus::kDone;
    case LockedDataFile::State::kBusy:
      return StoreStatus::kBusy;
    case LockedDataFile::State::kFailed:
      return StoreStatus::kUnreadable;
  }
  // Reached only for a value outside the listed states.
  return StoreStatus::kUnreadable;
}

StoreStatus StatusOf(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kNone:
      return StoreStatus::kDone;
    case WriteFailure::kNoSpace:
      return StoreStatus::kNoSpace;
    case WriteFailure::kOther:
      break;
  }
  return StoreStatus::kFailed;
}

}  // namespace vellumo
