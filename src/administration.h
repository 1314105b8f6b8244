#pragma once
// The administrator's actions: browsing and deleting entries, taking the
// book offline and online, the setup page, the two list editors and the
// creation of new books. Routing has checked the client's address against
// the action's filters before any of these runs.
#include "request.h"

namespace vellumo {

// The two list files the administrator edits in the browser.
enum class ListFile { kBlockList, kKeywords };

// Shows the list editor, or saves the posted list. Returns the exit status.
int EditListFile(RequestContext& ctx, ListFile list);

// Saves the posted setup form and shows the administration view.
int SaveSetup(RequestContext& ctx);

// Shows the setup page.
int ShowSetup(RequestContext& ctx);

// `lock` or `unlock`: takes the book offline or back online.
int LockOrUnlockBook(RequestContext& ctx);

// `admin`: the administration view at the position, or the deletion of the
// entry there.
int AdministerBook(RequestContext& ctx);

// A book without a data file. Nothing when routing goes on with the record
// count (the book's section names its own data file); else the exit status.
StepResult StartNewBook(RequestContext& ctx);

}  // namespace vellumo
