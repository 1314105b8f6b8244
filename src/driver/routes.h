#pragma once
// Which action answers a request: the route table (kRoutes), followed in
// two stages, before and after the book's records are counted.
#include "actions/action.h"

namespace vellumo {

// Where on the road of a request a route is followed: before the book's
// name is looked at (the program's help), once the settings are read (the
// administrator's help index, before the offline state and the block
// list), before the book's records are counted (the list editors and the
// setup save read none; a book without a data file then goes to the
// new-book flow), and after.
enum class Stage { kBeforeBook, kAfterSettings, kBeforeCount, kAfterCount };

// Whether the route that will answer the request is an administrative
// action: one behind an address check or a signed link.
bool AnsweredByAdministration(const RequestContext& ctx);

// The first route of the stage that fits the request answers it; nothing
// when none does, or when the route that fits lets the run go on.
StepResult FollowRoute(RequestContext& ctx, Stage stage);

// A book without a data file goes to the new-book flow, which may let the
// run go on when the book's section names its own data file.
StepResult HandOverNewBook(RequestContext& ctx);

}  // namespace vellumo
