#pragma once
// Drawing a book's records: the navigation menu of the guestbook page, the
// loops that open the data file once and draw a run of records or a single
// one, and the table of one record. The administration page draws its record
// through the same DrawRecord, so visitors and administrator see an entry alike.
#include <cstdio>
#include <string>
#include <string_view>

namespace vellumo {

// Opens the bordered table that every record, form and editor sits in.
void PrintTableOpening(int tableWidth);

// The guestbook page's navigation menu: newest page, newer page, Home (with
// the framed header) or blank space, older page, oldest page. Nothing when
// the book has no records.
void PrintPageMenu(std::string_view scriptName, std::string_view bookName, int recordCount,
                   int recordsPerPage, int position, bool showFrame);

// Draws records first, first - 1, ... while the number stays above
// first - howMany and above 0, reading them from one open of the data file;
// numbers past the end of the file draw as empty records. Nothing when the
// record count is 0 or less. False after printing "Cannot open datafile" when
// the file cannot be opened: the caller ends the run with status 1.
bool ShowRecords(const std::string& dataPath, int first, int howMany, int recordCount,
                 int tableWidth, bool linksAllowed, bool htmlAllowed);

// Draws record number alone. 1: drawn. 0: there is no such record ("Error:
// Record %i doesn't exist" is printed; the caller ends the run with status 0).
// -1: "Cannot open datafile" is printed; the caller ends the run with status 1.
int ShowRecord(const std::string& dataPath, int number, int recordCount, int tableWidth,
               bool linksAllowed, bool htmlAllowed);

// Reads record number from the open data file and draws it as a table; a
// record that cannot be reached by seeking is left out silently.
void DrawRecord(std::FILE* dataFile, int tableWidth, bool linksAllowed, bool htmlAllowed,
                int number);

// One two-column row of a record table. The value shows as text whatever it
// holds: its markup characters are written as character references.
void PrintFieldRow(std::string_view value, std::string_view label, int inputCellWidth);

}  // namespace vellumo
