// The route table: every query word an action answers to, the guard in
// front of it, and the action itself.
#include "driver/routes.h"

#include <array>
#include <optional>
#include <string_view>

#include "actions/admin.h"
#include "actions/book_data.h"
#include "actions/feed.h"
#include "actions/post.h"
#include "actions/queue.h"
#include "actions/view.h"
#include "driver/guards.h"
#include "platform/files.h"

namespace vellumo {
namespace {

Response EditBlockList(RequestContext& ctx) { return EditListFile(ctx, ListFile::kBlockList); }
Response EditKeywords(RequestContext& ctx) { return EditListFile(ctx, ListFile::kKeywords); }
Response EditHoldWords(RequestContext& ctx) { return EditListFile(ctx, ListFile::kHoldWords); }

// The list editors and the setup save come before the record count: they do
// not read records. A setup request that is not a POST has passed its first
// check here and gets the setup page after the count.
Response PostOrView(RequestContext& ctx) {
  return IsPostRequest(ctx) ? PostEntry(ctx) : ViewGuestbook(ctx);
}

// Every query word an action answers to, in the order of precedence: the
// first route whose words the query holds (and whose method the request
// has) answers. Routes before the count run before the book's records are
// counted (the list editors and the setup save read none) and before a book
// without a data file goes to the new-book flow.
enum class Method { kAny, kPost };
using Action = Response (*)(RequestContext&);

struct Route {
  Stage stage;
  std::string_view word;
  std::string_view alsoWord;  // a second word the query must hold as well; empty: none
  Method method;
  std::optional<AddressGuard> firstCheck;  // an address check before the guard
  std::optional<AddressGuard> guard;       // the address check, then the origin of a change
  Action action;                           // nullptr: the run goes on after the first check
};

constexpr std::optional<AddressGuard> kNoGuard = std::nullopt;

constexpr std::array<Route, 17> kRoutes = {{
    {Stage::kBeforeCount, "blockfilter", {}, Method::kAny, kNoGuard, AddressGuard::kBlockFilter,
     EditBlockList},
    {Stage::kBeforeCount, "keywords", {}, Method::kAny, kNoGuard, AddressGuard::kKeywords,
     EditKeywords},
    {Stage::kBeforeCount, "holdwords", {}, Method::kAny, kNoGuard, AddressGuard::kHoldWords,
     EditHoldWords},
    {Stage::kBeforeCount, "setup", {}, Method::kPost, AddressGuard::kSetupPage,
     AddressGuard::kSetupAdmin, SaveSetup},
    // The setup page itself: its first check here, the page after the count.
    {Stage::kBeforeCount, "setup", {}, Method::kAny, AddressGuard::kSetupPage, kNoGuard, nullptr},
    {Stage::kAfterCount, "feed", {}, Method::kAny, kNoGuard, kNoGuard, ServeFeed},
    {Stage::kAfterCount, "lock", {}, Method::kAny, kNoGuard, AddressGuard::kLock, LockOrUnlockBook},
    {Stage::kAfterCount, "unlock", {}, Method::kAny, kNoGuard, AddressGuard::kLock,
     LockOrUnlockBook},
    {Stage::kAfterCount, "setup", {}, Method::kAny, kNoGuard, AddressGuard::kSetupAdmin, ShowSetup},
    {Stage::kAfterCount, "admin", "export", Method::kAny, kNoGuard, AddressGuard::kExport,
     DownloadBook},
    {Stage::kAfterCount, "admin", "erase", Method::kAny, kNoGuard, AddressGuard::kErase,
     EraseAddress},
    // A signed link of the alert mail: its signature stands in for the
    // address filter.
    {Stage::kAfterCount, "admin", "decide", Method::kAny, kNoGuard, AddressGuard::kDecide,
     DecideByLink},
    {Stage::kAfterCount, "admin", "queue", Method::kAny, kNoGuard, AddressGuard::kModerate,
     ModerateQueue},
    {Stage::kAfterCount, "admin", "preview", Method::kAny, kNoGuard, AddressGuard::kAdmin,
     ViewGuestbook},
    {Stage::kAfterCount, "admin", {}, Method::kAny, kNoGuard, AddressGuard::kAdmin,
     AdministerBook},
    // `confirm` keeps a POST from ever being taken as a new entry.
    {Stage::kAfterCount, "confirm", {}, Method::kAny, kNoGuard, kNoGuard, ViewGuestbook},
    {Stage::kAfterCount, {}, {}, Method::kAny, kNoGuard, kNoGuard, PostOrView},
}};

bool RouteFits(const RequestContext& ctx, const Route& route) {
  if (!route.word.empty() && !ctx.request.Has(route.word)) return false;
  if (!route.alsoWord.empty() && !ctx.request.Has(route.alsoWord)) return false;
  return route.method == Method::kAny || IsPostRequest(ctx);
}

// The page an action leaves to follow its own answer, and the action that
// shows it.
struct FollowOnRow {
  FollowOn page;
  Action action;
};
constexpr std::array<FollowOnRow, 4> kFollowOns = {{
    {FollowOn::kAdministration, ShowAdministration},
    {FollowOn::kGuestbook, ViewGuestbook},
    {FollowOn::kQueue, ShowQueue},
    {FollowOn::kDecisionLink, DecideByLink},
}};

// The exit status of the answer: the last page's.
int Finish(RequestContext& ctx, const Response& response) {
  for (const FollowOnRow& row : kFollowOns) {
    if (row.page == response.then) return Finish(ctx, row.action(ctx));
  }
  return response.exitStatus;
}

// The route's checks, then its action.
StepResult TakeRoute(RequestContext& ctx, const Route& route) {
  if (route.firstCheck) {
    if (StepResult end = CheckAddress(ctx, *route.firstCheck)) return end;
  }
  if (route.action == nullptr) return kGoOn;
  if (route.guard) {
    if (StepResult end = PassGuard(ctx, *route.guard)) return end;
  }
  return Finish(ctx, route.action(ctx));
}

}  // namespace


// Whether the route that will answer the request is an administrative
// action: one behind an address check or a signed link. Routes of the
// earlier stage come first in the table, so the first route that fits is
// the one that answers (or, for the setup page, checks first and leaves the
// answer to a later route of the same word). The feed, the page and posting
// have no check: they are the book's content, which an offline book keeps
// from everyone, however the query is dressed up.
bool AnsweredByAdministration(const RequestContext& ctx) {
  for (const Route& route : kRoutes) {
    if (RouteFits(ctx, route)) return route.firstCheck.has_value() || route.guard.has_value();
  }
  return false;
}

// The first route of the stage that fits the request answers it; nothing
// when none does, or when the route that fits lets the run go on.
StepResult FollowRoute(RequestContext& ctx, Stage stage) {
  for (const Route& route : kRoutes) {
    if (route.stage == stage && RouteFits(ctx, route)) return TakeRoute(ctx, route);
  }
  return kGoOn;
}

// A book without a data file goes to the new-book flow, which may let the
// run go on when the book's section names its own data file.
StepResult HandOverNewBook(RequestContext& ctx) {
  if (FileExists(ctx.dataPath)) return kGoOn;
  if (StepResult end = RefuseNewBookWhenDisabled(ctx)) return end;
  if (StepResult end = PassGuard(ctx, AddressGuard::kCreateBook)) return end;
  const std::optional<Response> created = StartNewBook(ctx);
  if (!created) return kGoOn;
  return Finish(ctx, *created);
}

}  // namespace vellumo
