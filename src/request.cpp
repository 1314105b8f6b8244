// The road of one request, in order: start-up, the settings, the client
// behind a trusted proxy, completing start-up, the access decisions, the
// record count, the position, and one action. Each step either lets the run
// go on or ends it with an exit status, which goes back up to main.
//
// Every administrative action passes through Guarded: the address check of
// its row, then, for a request that would change something, the check that
// the administrator made it on this site's own pages.
#include "request.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "access/request_origin.h"
#include "administration.h"
#include "book_data.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "feed.h"
#include "moderation.h"
#include "posting.h"
#include "render/page.h"
#include "routing.h"
#include "support/event_log.h"
#include "support/form_token.h"
#include "support/site_secret.h"
#include "settings/ini.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/output.h"
#include "text/text.h"
#include "viewing.h"

namespace vellumo {
namespace {

constexpr std::string_view kBusyEvent = "Book-Busy";
constexpr std::string_view kBusyMessage =
    "The guestbook is busy - please try again in a moment";
constexpr std::string_view kDiskFullEvent = "Disk-Full";
constexpr std::string_view kDiskFullFormat =
    "Error: The disk that holds this guestbook is full - %s";
constexpr std::string_view kCannotOpenDataFile = "Cannot open datafile";
constexpr std::string_view kNotSavedEvent = "Settings-Not-Saved";
constexpr std::string_view kNotSavedFormat =
    "Error: The settings could not be saved in %s%s<p>Nothing was changed";
constexpr std::string_view kNoSpaceReason = " - the disk is full";

constexpr std::string_view kForeignEvent = "Cross-Site-Denied";
constexpr std::string_view kListDamagedEvent = "List-Damaged";
constexpr std::string_view kForeignMessage =
    "This request was not made from this guestbook's own pages<p>Nothing was changed";
constexpr std::string_view kOtherHostEvent = "Admin-Host-Denied";
constexpr std::string_view kOtherHostFormat =
    "The administration of this guestbook does not answer under the name \"%s\"<p>";
constexpr std::string_view kSetSiteAddressAdvice =
    "Set SiteAddress in the [Config] section of Vellumo.ini to this site's own address, such as "
    "https://guests.example.org, and open the administration there. Until then it answers only "
    "under the web server's own name (SERVER_NAME) or as localhost, 127.0.0.1 or [::1]";
constexpr std::string_view kOpenSiteAddressFormat =
    "Open it at this site's own address, %s (the SiteAddress setting, which begins with "
    "http:// or https://)";
constexpr std::string_view kExpiredEvent = "Form-Expired";
constexpr std::string_view kExpiredMessage =
    "This page has expired<p>Load it again and repeat what you did; nothing was changed";
constexpr std::string_view kNoSecretMessage =
    "Error: This guestbook cannot check its forms: its secret file could not be read or made "
    "beside the settings file<p>Nothing was changed";
constexpr std::string_view kTokenField = "token";
// An administrator may leave a page open for a while, but not for days.
constexpr std::int64_t kAdminTokenMaxAge = 24 * 60 * 60;

// The action each guarded change is signed for; its tokens say
// "<action>:<book>", so a token of one form does nothing for another.
struct GuardAction {
  AddressGuard guard;
  std::string_view action;
};
constexpr std::array<GuardAction, 12> kGuardActions = {{
    {AddressGuard::kBlockFilter, "blockfilter"},
    {AddressGuard::kKeywords, "keywords"},
    {AddressGuard::kSetupPage, "setup"},
    {AddressGuard::kSetupAdmin, "setup"},
    {AddressGuard::kCreateBook, "create"},
    {AddressGuard::kLock, "lock"},
    {AddressGuard::kAdmin, "delete"},
    {AddressGuard::kExport, "export"},
    {AddressGuard::kErase, "erase"},
    {AddressGuard::kHoldWords, "holdwords"},
    {AddressGuard::kModerate, "moderate"},
    {AddressGuard::kDecide, "decide"},
}};

std::string_view ActionOf(AddressGuard guard) {
  for (const GuardAction& row : kGuardActions) {
    if (row.guard == guard) return row.action;
  }
  return "admin";
}

std::string TokenPurpose(const RequestContext& ctx, std::string_view action) {
  return std::string(action) + ":" + ctx.bookName;
}

// Whether the action that the guard lets through would change the book, its
// settings or a list. A change is always a post of one of this site's own
// forms; a GET never changes anything, so links, images and addresses typed
// in only ever show a page (the administration page for a lock, the
// confirmation page for a deletion or a new book).
bool WouldChange(const RequestContext& ctx, AddressGuard guard) {
  switch (guard) {
    case AddressGuard::kLock:
    case AddressGuard::kBlockFilter:
    case AddressGuard::kKeywords:
    case AddressGuard::kHoldWords:
    case AddressGuard::kSetupAdmin:
    case AddressGuard::kModerate:
    case AddressGuard::kDecide:
      return IsPostRequest(ctx);
    case AddressGuard::kCreateBook:
      return IsConfirmedPost(ctx);
    case AddressGuard::kAdmin:
      return ctx.request.Has("delete") && IsConfirmedPost(ctx);
    // A download changes nothing, but it hands over every e-mail and
    // address in the book: only the administration page's own form gets it.
    case AddressGuard::kExport:
      return IsPostRequest(ctx);
    // The page that shows what an erasure would take reads the whole book
    // for an address: it is as much the administrator's own as the erasure.
    case AddressGuard::kErase:
      return IsPostRequest(ctx);
    case AddressGuard::kSetupPage:
      return false;
  }
  return true;  // a guard this table does not know is taken for a change
}

// What names this site, as the request and the settings tell it; the views
// point into the request and the settings, which outlive it.
SiteFacts SiteFactsOf(const RequestContext& ctx) {
  return SiteFacts{ctx.httpHost, ctx.request.Env("SERVER_PORT").value_or(""),
                   ctx.request.Env("SERVER_NAME").value_or(""), ctx.program.siteAddress};
}

// The browser's word on where the request came from, against this site.
bool CameFromElsewhere(const RequestContext& ctx) {
  const std::string fetchSite = ctx.request.EnvText("HTTP_SEC_FETCH_SITE");
  const std::string fetchDest = ctx.request.EnvText("HTTP_SEC_FETCH_DEST");
  const std::string origin = ctx.request.EnvText("HTTP_ORIGIN");
  const std::string referer = ctx.request.EnvText("HTTP_REFERER");
  const std::string accept = ctx.request.EnvText("HTTP_ACCEPT");
  const OriginHeaders headers{fetchSite, fetchDest, origin, referer, accept};
  return IsForeignRequest(headers, SiteFactsOf(ctx));
}

// The administration answers under the site's own name only, pages
// included: a page of another name that leads here (DNS rebinding) is the
// browser's own "same-origin" page for its own name, and could read every
// page the administrator's address may see and send every form on it.
StepResult RefuseOtherHost(RequestContext& ctx) {
  if (IsSiteHost(SiteFactsOf(ctx))) return kGoOn;
  const std::string_view site = Trim(ctx.program.siteAddress);
  const std::string message =
      Format(kOtherHostFormat, HtmlEscape(ctx.httpHost)) +
      (site.empty() ? std::string(kSetSiteAddressAdvice)
                    : Format(kOpenSiteAddressFormat, HtmlEscape(site)));
  return RefuseClient(ctx, kOtherHostEvent, ctx.httpHost, message, 1, kForbidden);
}

// The form must carry a token that this site issued for this very action on
// this book, within the day.
StepResult RefuseUnsignedForm(RequestContext& ctx, AddressGuard guard) {
  if (StepResult end = ReadRequestForm(ctx)) return end;
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr) return EndWithError(ctx, kNoSecretMessage, 1, kServerError);
  const std::string token = ctx.form.Field(kTokenField).value_or("");
  switch (CheckFormToken(*secret, TokenPurpose(ctx, ActionOf(guard)), token,
                         CurrentEpochSeconds(), kAdminTokenMaxAge, 0)) {
    case TokenCheck::kValid:
    case TokenCheck::kTooFresh:
      return kGoOn;
    // A page dated ahead of the clock is as good as expired: loading it
    // again gives one this clock dates.
    case TokenCheck::kExpired:
    case TokenCheck::kAhead:
      return RefuseClient(ctx, kExpiredEvent, ctx.userAgent, kExpiredMessage, 1, kForbidden);
    case TokenCheck::kMissing:
    case TokenCheck::kForged:
      break;
  }
  return RefuseClient(ctx, kForeignEvent, ctx.userAgent, kForeignMessage, 1, kForbidden);
}

// A change that the administrator's browser was made to ask for by another
// site, or by an image or script on this one, is refused like a client
// whose address may not ask for it.
StepResult RefuseForeignChange(RequestContext& ctx, AddressGuard guard) {
  if (!WouldChange(ctx, guard)) return kGoOn;
  if (CameFromElsewhere(ctx)) {
    return RefuseClient(ctx, kForeignEvent, ctx.userAgent, kForeignMessage, 1, kForbidden);
  }
  return RefuseUnsignedForm(ctx, guard);
}

// The address check, the host, the origin of a change, then the action
// they guard. Once the address and the host are the administration's, so
// is the answer: no cache keeps it, and its error pages lead back to the
// administration page.
template <typename Result>
Result Guarded(RequestContext& ctx, AddressGuard guard, Result (*action)(RequestContext&)) {
  if (StepResult end = CheckAddress(ctx, guard)) return *end;
  if (StepResult end = RefuseOtherHost(ctx)) return *end;
  ctx.administration = true;
  ctx.headers.noStore = true;
  if (StepResult end = RefuseForeignChange(ctx, guard)) return *end;
  return action(ctx);
}

int EditBlockList(RequestContext& ctx) { return EditListFile(ctx, ListFile::kBlockList); }
int EditKeywords(RequestContext& ctx) { return EditListFile(ctx, ListFile::kKeywords); }
int EditHoldWords(RequestContext& ctx) { return EditListFile(ctx, ListFile::kHoldWords); }

// The list editors and the setup save come before the record count: they do
// not read records. A setup request that is not a POST has passed its first
// check here and gets the setup page after the count.
int PostOrView(RequestContext& ctx) {
  return IsPostRequest(ctx) ? PostEntry(ctx) : ViewGuestbook(ctx);
}

// Every query word an action answers to, in the order of precedence: the
// first route whose words the query holds (and whose method the request
// has) answers. Routes before the count run before the book's records are
// counted (the list editors and the setup save read none) and before a book
// without a data file goes to the new-book flow.
enum class Stage { kBeforeCount, kAfterCount };
enum class Method { kAny, kPost };
using Action = int (*)(RequestContext&);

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

StepResult TakeRoute(RequestContext& ctx, const Route& route) {
  if (route.firstCheck) {
    if (StepResult end = CheckAddress(ctx, *route.firstCheck)) return end;
  }
  if (route.action == nullptr) return kGoOn;
  if (route.guard) return Guarded(ctx, *route.guard, route.action);
  return route.action(ctx);
}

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
  return Guarded(ctx, AddressGuard::kCreateBook, StartNewBook);
}

// Exactly one action answers the request: the last route fits every one.
int RunOneAction(RequestContext& ctx) {
  return FollowRoute(ctx, Stage::kAfterCount).value_or(0);
}

// Where an error page's "Go Back" leads. The pages run no script, so the
// browser's own history is out of reach: the link names the page the
// request came from as far as the program knows it. A book that is not
// there, or offline to visitors, would only show another error.
std::string BackHrefOf(const RequestContext& ctx) {
  if (ctx.scriptName.empty()) return std::string();
  if (ctx.administration) return ctx.scriptName + "?" + AdminPageQuery(ctx);
  if (ctx.book.locked || !FileExists(ctx.dataPath)) return std::string();
  return ctx.scriptName + "?book=" + ctx.bookName;
}

}  // namespace

void ShowErrorPage(RequestContext& ctx, std::string_view message, HttpAnswer answer,
                   bool sendErrorHeaders) {
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  const std::string back = BackHrefOf(ctx);
  PrintErrorPage(ctx.out, ctx.headers,
                 ErrorPageValues{ctx.messageText, ctx.cssHref, back, answer.status, sendErrorHeaders,
                                 answer.retryAfterSeconds});
}

int EndWithError(RequestContext& ctx, std::string_view message, int status, HttpAnswer answer) {
  ShowErrorPage(ctx, message, answer);
  return status;
}

bool LogRequestEvent(RequestContext& ctx, std::string_view eventName, std::string_view detail) {
  ctx.eventName = std::string(eventName.substr(0, kMaxLine));
  return LogEvent(ctx.logPath, ctx.clientAddress, ctx.eventName, detail);
}

void LogDamagedList(RequestContext& ctx, const std::string& listPath) {
  std::vector<std::string>& logged = ctx.damagedListsLogged;
  if (std::find(logged.begin(), logged.end(), listPath) != logged.end()) return;
  logged.push_back(listPath);
  LogRequestEvent(ctx, kListDamagedEvent, listPath);
}

int RefuseClient(RequestContext& ctx, std::string_view eventName, std::string_view detail,
                 std::string_view message, int status, HttpAnswer answer) {
  LogRequestEvent(ctx, eventName, detail);
  return EndWithError(ctx, message, status, answer);
}

std::optional<std::string> RequestForm::Field(std::string_view name) const {
  if (!read) return std::nullopt;
  return GetFormField(body, boundary, name);
}

StepResult ReadRequestForm(RequestContext& ctx) {
  if (ctx.form.read) return kGoOn;
  const std::optional<std::string_view> type = ctx.request.Env("CONTENT_TYPE");
  const long limit = ctx.program.maxBodyBytes;
  PostBody body =
      ReadPostBody(ctx.request.Env("CONTENT_LENGTH"), type, ctx.request.readBody, limit);
  ctx.postBodyBytesRead = body.bytesRead;
  if (body.status != PostBodyStatus::kRead) {
    return EndWithError(ctx, PostBodyFailureMessage(body.status, body.contentLength, limit), 0,
                        AnswerForUnreadBody(body.status, kBadRequest));
  }
  ctx.form.read = true;
  ctx.form.body = std::move(body.text);
  ctx.form.boundary = GetMultipartBoundary(type);
  return kGoOn;
}

HttpAnswer AnswerForUnreadBody(PostBodyStatus status, HttpAnswer otherwise) {
  return status == PostBodyStatus::kTooLarge ? kTooLarge : otherwise;
}

const std::string* SiteSecretOf(RequestContext& ctx) {
  if (!ctx.siteSecretLooked) {
    ctx.siteSecretLooked = true;
    ctx.siteSecret = LoadSiteSecret(ctx.programDirectory + std::string(kSiteSecretFileName));
  }
  return ctx.siteSecret ? &*ctx.siteSecret : nullptr;
}

std::string AdminFormToken(RequestContext& ctx, std::string_view action) {
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr) return std::string();
  return IssueFormToken(*secret, TokenPurpose(ctx, action), CurrentEpochSeconds());
}

bool IsConfirmedPost(const RequestContext& ctx) {
  std::optional<std::string_view> confirm = ctx.request.Parameter("confirm");
  return confirm && EqualsNoCase(*confirm, "yes") && IsPostRequest(ctx);
}

std::string DefaultLogPath(const RequestContext& ctx) {
  return ctx.programDirectory + std::string(kProductName) + ".csv";
}

BookStore StoreOf(const RequestContext& ctx) {
  return BookStore(ctx.dataPath, ctx.program.deleteBackups, ctx.program.dailyBackups);
}

int AnswerStoreTrouble(RequestContext& ctx, StoreStatus status, std::string_view what) {
  switch (status) {
    case StoreStatus::kBusy:
      return RefuseClient(ctx, kBusyEvent, ctx.userAgent, kBusyMessage, 0, kBusy);
    case StoreStatus::kNoSpace:
      return RefuseClient(ctx, kDiskFullEvent, ctx.dataPath, Format(kDiskFullFormat, what), 1,
                          kNoStorage);
    case StoreStatus::kUnreadable:
    case StoreStatus::kFailed:
    case StoreStatus::kDone:
      break;
  }
  return EndWithError(ctx, kCannotOpenDataFile, 1, kServerError);
}

// The count written is the one the data file has while the settings
// writer's lock is held: of several posts at once, the last to write finds
// every record that the others appended before it.
void SyncRecordCount(RequestContext& ctx) {
  if (ctx.recordCount == ctx.book.recordCount) return;
  const BookStore store = StoreOf(ctx);
  SaveIniValueTakenUnderLock(ctx.settingsPath, ctx.bookSection, kRecordCountKey,
                             [&store]() -> std::optional<std::string> {
                               const BookCount counted = store.Count();
                               if (counted.status != StoreStatus::kDone) return std::nullopt;
                               return IntegerToText(counted.count);
                             });
}

int ReportSettingsNotSaved(RequestContext& ctx, WriteFailure failure) {
  const std::string_view reason = failure == WriteFailure::kNoSpace ? kNoSpaceReason : "";
  return RefuseClient(ctx, kNotSavedEvent, ctx.settingsPath,
                      Format(kNotSavedFormat, ctx.settingsPath, reason), 1,
                      failure == WriteFailure::kNoSpace ? kNoStorage : kServerError);
}

int RedirectAfterChange(RequestContext& ctx, std::string_view query, std::string_view done,
                        int (*show)(RequestContext&)) {
  if (!ctx.out.sendHeader) return show(ctx);
  const std::string location = ctx.scriptName + "?" + std::string(query) + "&done=" +
                               std::string(done);
  PrintRedirect(ctx.out, ctx.headers, location);
  return 0;
}

bool IsPostRequest(const RequestContext& ctx) { return EqualsNoCase(ctx.requestMethod, "POST"); }

namespace {

// A POST is often answered without its body being read: the offline page, a
// refused client, a confirmation. What is left of its body is read and
// dropped before the run ends, so that it ends only once the web server has
// handed all of it over: a gateway such as fcgiwrap (nginx) that is still
// writing the body when the program has ended answers the client with an
// error of its own in place of the page. A body above MaxBodyBytes is the
// exception: it is left where it is, since reading hundreds of megabytes to
// throw them away would hold the run for as long as the client cares to
// send; the web server's own limit (deploy/) refuses such a body first.
void DropUnreadPostBody(const RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return;
  DiscardPostBody(ctx.request.Env("CONTENT_LENGTH"), ctx.postBodyBytesRead, ctx.request.readBody,
                  ctx.program.maxBodyBytes);
}

int AnswerRequest(RequestContext& ctx, std::string_view executablePath) {
  if (StepResult end = StartUp(ctx, executablePath)) return *end;
  LoadOrCreateSettings(ctx);
  TakeClientFromProxyHeaders(ctx);
  if (StepResult end = CompleteStartUp(ctx)) return *end;
  if (StepResult end = RefuseOfflineBook(ctx, AnsweredByAdministration(ctx))) return *end;
  if (StepResult end = RefuseBlockedClient(ctx)) return *end;
  if (StepResult end = RefuseOtherSite(ctx)) return *end;
  ReadRequestOptions(ctx);
  if (StepResult end = FollowRoute(ctx, Stage::kBeforeCount)) return *end;
  if (StepResult end = HandOverNewBook(ctx)) return *end;
  if (StepResult end = BringRecordCountInLine(ctx)) return *end;
  ResolvePosition(ctx);
  return RunOneAction(ctx);
}

}  // namespace

int RunRequest(const CgiRequest& request, Output& out, std::string_view executablePath) {
  RequestContext ctx(request, out);
  const int status = AnswerRequest(ctx, executablePath);
  DropUnreadPostBody(ctx);
  FinishAnswer(ctx.out);
  return status;
}

}  // namespace vellumo
