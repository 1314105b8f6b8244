#pragma once
// Which action answers a request: the route table (kRoutes), followed in
// two stages, before and after the book's records are counted.
#include "actions/action.h"

namespace vellumo {

// Routes before the count run before the book's records are counted (the
// list editors and the setup save read none) and before a book without a
// data file goes to the new-book flow.
enum class Stage { kBeforeCount, kAfterCount };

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
