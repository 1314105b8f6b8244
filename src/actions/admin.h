#pragma once
// The administrator's actions: browsing and deleting entries, taking the
// book offline and online, the setup page, the two list editors and the
// creation of new books. Routing has checked the client's address against
// the action's filters before any of these runs.
#include <string>
#include <string_view>
#include <vector>

#include "actions/action.h"
#include "settings/settings.h"
#include "store/book_store.h"

namespace vellumo {

// The list files the administrator edits in the browser.
enum class ListFile { kBlockList, kKeywords, kHoldWords };

// Shows the list editor, or saves the posted list and shows the
// administration view. Returns the exit status.
Response EditListFile(RequestContext& ctx, ListFile list);

// Saves the posted setup form and shows the administration view with the
// new values.
Response SaveSetup(RequestContext& ctx);

// Shows the setup page.
Response ShowSetup(RequestContext& ctx);

// `lock`, `unlock`: a POST takes the book offline or back online, then
// shows the administration view; anything else shows that view.
Response LockBook(RequestContext& ctx);
Response UnlockBook(RequestContext& ctx);

// `admin&delete`: the deletion of the entry at the position once it is
// confirmed, else the page that asks for the confirmation.
Response DeleteOneEntry(RequestContext& ctx);

// `admin&delete&selected`: the deletion of the entries ticked in the list
// once it is confirmed, else the page that asks for the confirmation.
Response DeleteSelectedEntries(RequestContext& ctx);

// `admin`: the administration view at the position.
Response ShowAdministration(RequestContext& ctx);

// A book without a data file while AllowNewBooks is off: refused
// ("Create-Disabled"). Nothing when new books are allowed.
StepResult RefuseNewBookWhenDisabled(RequestContext& ctx);

// A book without a data file, asked for from an address that may create
// books: opens the book's section, then creates the book when the request
// confirms it, or else asks for the confirmation. Nothing when routing goes
// on with the record count (the book's section names its own data file);
// else the exit status.
std::optional<Response> StartNewBook(RequestContext& ctx);


}  // namespace vellumo
