#pragma once
// The administration page's list of entries: a page of the book, newest
// first, or the entries a search over name, e-mail, address and text finds;
// and the entries an administrator ticked in it.
#include <string>
#include <vector>

#include "render/admin_pages.h"
#include "actions/action.h"

namespace vellumo {

// The most entries one page of the list holds (RecordsPerPage, at most this).
constexpr int kMaxListedEntries = 100;

// Reads the list the query asks for: `q` the search (letter case ignored),
// `list` where the page starts (a record number; with a search, the place
// in what it found). Ends the run when the book cannot be read.
StepResult ReadEntryList(RequestContext& ctx, EntryListValues& list);

// The entries ticked in the posted list form ("e1", "e2", ... holding
// "number:identity"), in the order of the form.
std::vector<EntryRef> SelectedEntries(const RequestForm& form);

// Whether the record holds the search text in its name, e-mail address,
// address or message, without regard to case.
bool RecordMatches(const EntryRecord& record, std::string_view search);

}  // namespace vellumo
