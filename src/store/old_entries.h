#pragma once
// Entries of the old format (fixed records of windows-1252 text, store/
// records.h) as the Entry values the rest of the program sees, and back: a
// book of the old format keeps working untouched until its owner converts
// it, and hands out the same values as a book of the current format.
#include <string>
#include <string_view>

#include "store/entry.h"
#include "store/records.h"

namespace vellumo {

// The old text of a record's field as UTF-8. The one place old text is
// decoded: a record's bytes are windows-1252 as the browser sent them.
std::string DecodeOldText(std::string_view bytes);

// UTF-8 text as an old record stores it: windows-1252, with every character
// that windows-1252 has no byte for written as "&#N;", as browsers send such
// characters in a form of that character set. Text that is not UTF-8 gives
// its bytes unchanged.
std::string EncodeOldText(std::string_view utf8);

// The entry a record holds, with its number. Its identity is the record's
// digest (EntryIdentity); its date and time are read through the local zone
// as the record's wall-clock time, with the offset the zone had then.
Entry EntryOfRecord(const EntryRecord& record, int number);

// The record an entry becomes in a book of the old format, its date and time
// the entry's local wall-clock time. What the fields cannot hold is cut, as
// the old format always did; the reply, the nonce and the wish to be told
// of a reply are not kept.
EntryRecord RecordOfEntry(const Entry& entry);

}  // namespace vellumo
