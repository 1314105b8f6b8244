#pragma once
// Cells of the comma-separated files that the administrator opens in a
// spreadsheet: the event log and a book's CSV export. A spreadsheet takes a
// cell that begins with '=', '+', '-', '@', a TAB or a CR for a formula (or
// the start of one) and runs it; the texts come from visitors (a name, a
// message, a user agent), so such a cell gets a leading single quote, the
// mark that makes a spreadsheet show the rest as the text it is.
//
// The mark can be taken off again without loss, which a CSV import needs to
// give back the same book: a value that begins with single quotes followed
// by a formula character ("'=1") is marked as well ("''=1"), so a cell whose
// first quote stands before such a text always carries a mark, and any other
// cell ("'Tis", "'") is its value as it stands. A lone "-" is no formula in
// any spreadsheet, and it is the event log's mark of an absent value: it
// stays unmarked.
#include <string>
#include <string_view>

namespace vellumo {

// Whether the value needs the mark: single quotes or none, then a formula
// character; a lone "-" does not.
bool NeedsTextMark(std::string_view value);

// The value as a cell: with a leading single quote when it needs the mark.
std::string WithTextMark(std::string_view value);

// The value as a CSV field (RFC 4180): marked when it needs it, between
// double quotes, each double quote inside written twice.
std::string QuotedCell(std::string_view value);

// The value a cell stands for: the cell without the mark that WithTextMark
// put there, or the cell itself.
std::string_view WithoutTextMark(std::string_view cell);

}  // namespace vellumo
