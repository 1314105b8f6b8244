// The route table: every query word an action answers to, the guard in
// front of it, and the action itself.
#include "driver/routes.h"

#include <array>
#include <optional>
#include <string_view>

#include "actions/admin.h"
#include "actions/book_data.h"
#include "actions/feed.h"
#include "actions/help.h"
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

// Every query word an action answers to, in the order of precedence: the
// first route of the stage whose words the query holds all of (and whose
// method the request has) answers.
enum class Method { kAny, kPost };
using Action = Response (*)(RequestContext&);

struct Route {
  Stage stage;
  std::array<std::string_view, 3> words;  // the words the query must hold; empty: none
  Method method;
  std::optional<AddressGuard> firstCheck;  // an address check before the guard
  std::optional<AddressGuard> guard;       // the address check, then the origin of a change
  Action action;                           // nullptr: the run goes on after the first check
};

constexpr std::optional<AddressGuard> kNoGuard = std::nullopt;
constexpr Stage kBook = Stage::kBeforeBook;
constexpr Stage kSettings = Stage::kAfterSettings;
constexpr Stage kBefore = Stage::kBeforeCount;
constexpr Stage kAfter = Stage::kAfterCount;

constexpr std::array<Route, 23> kRoutes = {{
    {kBook, {"help"}, Method::kAny, kNoGuard, kNoGuard, ShowHelp},
    {kSettings, {"helpindex"}, Method::kAny, kNoGuard, kNoGuard, ShowHelpIndex},
    {kBefore, {"blockfilter"}, Method::kAny, kNoGuard, AddressGuard::kBlockFilter, EditBlockList},
    {kBefore, {"keywords"}, Method::kAny, kNoGuard, AddressGuard::kKeywords, EditKeywords},
    {kBefore, {"holdwords"}, Method::kAny, kNoGuard, AddressGuard::kHoldWords, EditHoldWords},
    {kBefore, {"setup"}, Method::kPost, AddressGuard::kSetupPage, AddressGuard::kSetupAdmin,
     SaveSetup},
    // The setup page itself: its first check here, the page after the count.
    {kBefore, {"setup"}, Method::kAny, AddressGuard::kSetupPage, kNoGuard, nullptr},
    {kAfter, {"feed"}, Method::kAny, kNoGuard, kNoGuard, ServeFeed},
    // `lock` wins when both words are given.
    {kAfter, {"lock"}, Method::kAny, kNoGuard, AddressGuard::kLock, LockBook},
    {kAfter, {"unlock"}, Method::kAny, kNoGuard, AddressGuard::kLock, UnlockBook},
    {kAfter, {"setup"}, Method::kAny, kNoGuard, AddressGuard::kSetupAdmin, ShowSetup},
    {kAfter, {"admin", "export"}, Method::kAny, kNoGuard, AddressGuard::kExport, DownloadBook},
    {kAfter, {"admin", "erase"}, Method::kAny, kNoGuard, AddressGuard::kErase, EraseAddress},
    // A signed link of the alert mail: its signature stands in for the
    // address filter.
    {kAfter, {"admin", "decide"}, Method::kAny, kNoGuard, AddressGuard::kDecide, DecideByLink},
    {kAfter, {"admin", "queue"}, Method::kAny, kNoGuard, AddressGuard::kModerate, ModerateQueue},
    {kAfter, {"admin", "preview"}, Method::kAny, kNoGuard, AddressGuard::kAdmin, ViewGuestbook},
    {kAfter, {"admin", "delete", "selected"}, Method::kAny, kNoGuard, AddressGuard::kAdmin,
     DeleteSelectedEntries},
    {kAfter, {"admin", "delete"}, Method::kAny, kNoGuard, AddressGuard::kAdmin, DeleteOneEntry},
    {kAfter, {"admin"}, Method::kAny, kNoGuard, AddressGuard::kAdmin, ShowAdministration},
    // `confirm` keeps a POST from ever being taken as a new entry.
    {kAfter, {"confirm"}, Method::kAny, kNoGuard, kNoGuard, ViewGuestbook},
    {kAfter, {}, Method::kPost, kNoGuard, kNoGuard, PostEntry},
    {kAfter, {}, Method::kAny, kNoGuard, kNoGuard, ViewGuestbook},
}};

bool RouteFits(const RequestContext& ctx, const Route& route) {
  for (std::string_view word : route.words) {
    if (!word.empty() && !ctx.request.Has(word)) return false;
  }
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
    if (route.stage != Stage::kBeforeCount && route.stage != Stage::kAfterCount) continue;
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
