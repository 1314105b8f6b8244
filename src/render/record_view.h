#pragma once
// Drawing a book's records: the navigation menu of the guestbook page, a run
// of records, and the table of one record. The records come as values from
// the store; nothing here opens a file or decides how the run ends. The
// administration page draws its records through the same DrawRecord, so
// visitors and administrator see an entry alike.
#include <string>
#include <string_view>
#include <vector>

#include "store/book_store.h"
#include "text/output.h"

namespace vellumo {

// Whether a drawn record has its "IP Address" row. A signer's address is
// the administrator's to see: the guestbook page leaves it out unless the
// book's ShowAddresses setting shows it.
enum class AddressRow { kHidden, kShown };

// Opens the bordered table that every record, form and editor sits in.
void PrintTableOpening(Output& out, int tableWidth);

// The guestbook page's navigation menu: newest page, newer page, Home (with
// the framed header) or blank space, older page, oldest page. Nothing when
// the book has no records.
void PrintPageMenu(Output& out, std::string_view scriptName, std::string_view bookName, int recordCount,
                   int recordsPerPage, int position, bool showFrame);

// Draws the records handed over, in their order. Nothing when the record
// count is 0 or less.
void ShowRecords(Output& out, const std::vector<NumberedRecord>& records, int recordCount, int tableWidth,
                 bool linksAllowed, bool htmlAllowed, AddressRow addressRow);

// Draws one record as a table; an empty one as "This record is empty or was
// deleted" with its number.
void DrawRecord(Output& out, const NumberedRecord& numbered, int tableWidth, bool linksAllowed,
                bool htmlAllowed, AddressRow addressRow);

// One two-column row of a record table. The value shows as text whatever it
// holds: its markup characters are written as character references.
void PrintFieldRow(Output& out, std::string_view value, std::string_view label, int inputCellWidth);

}  // namespace vellumo
