// The road of one request, in order: start-up, completing start-up, the
// access decisions, the record count, the position, and one action. Each
// step either lets the run go on or ends it with an exit status, which goes
// back up to main.
//
// Every administrative action passes through Guarded: the address check of
// its row, then, for a request that would change something, the check that
// the administrator made it on this site's own pages.
#include "request.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "access/request_origin.h"
#include "administration.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "posting.h"
#include "render/page.h"
#include "routing.h"
#include "support/event_log.h"
#include "text/limits.h"
#include "text/output.h"
#include "text/text.h"
#include "viewing.h"

namespace vellumo {
namespace {

constexpr std::string_view kForeignEvent = "Cross-Site-Denied";
constexpr std::string_view kListDamagedEvent = "List-Damaged";
constexpr std::string_view kForeignMessage =
    "This request was not made from this guestbook's own pages<p>Nothing was changed";

// Whether the action that the guard lets through would change the book, its
// settings or a list. Viewing, the forms and the confirmation of a deletion
// change nothing and stay open to links from anywhere. Every request for a
// book without a data file writes the book's section before it asks for the
// confirmation, so none of them may come from elsewhere: an image in an
// entry could otherwise fill the settings file with books nobody asked for.
bool WouldChange(const RequestContext& ctx, AddressGuard guard) {
  switch (guard) {
    case AddressGuard::kLock:
    case AddressGuard::kCreateBook:
      return true;
    case AddressGuard::kBlockFilter:
    case AddressGuard::kKeywords:
    case AddressGuard::kSetupAdmin:
      return IsPostRequest(ctx);
    case AddressGuard::kAdmin:
      return HasParameter("delete") && IsConfirmedPost(ctx);
    case AddressGuard::kSetupPage:
      return false;
  }
  return true;  // a guard this table does not know is taken for a change
}

// A change that the administrator's browser was made to ask for by another
// site, or by an image or script on this one, is refused like a client
// whose address may not ask for it.
StepResult RefuseForeignChange(RequestContext& ctx, AddressGuard guard) {
  if (!WouldChange(ctx, guard)) return kGoOn;
  const std::string fetchSite = GetEnvironment("HTTP_SEC_FETCH_SITE").value_or("");
  const std::string fetchDest = GetEnvironment("HTTP_SEC_FETCH_DEST").value_or("");
  const std::string origin = GetEnvironment("HTTP_ORIGIN").value_or("");
  const std::string referer = GetEnvironment("HTTP_REFERER").value_or("");
  const std::string accept = GetEnvironment("HTTP_ACCEPT").value_or("");
  const std::string serverPort = GetEnvironment("SERVER_PORT").value_or("");
  const OriginHeaders headers{fetchSite, fetchDest, origin, referer, accept};
  if (!IsForeignRequest(headers, ctx.httpHost, serverPort)) return kGoOn;
  return RefuseClient(ctx, kForeignEvent, ctx.userAgent, kForeignMessage, 1);
}

// The address check, the origin of a change, then the action they guard.
template <typename Result>
Result Guarded(RequestContext& ctx, AddressGuard guard, Result (*action)(RequestContext&)) {
  if (StepResult end = CheckAddress(ctx, guard)) return *end;
  if (StepResult end = RefuseForeignChange(ctx, guard)) return *end;
  return action(ctx);
}

int EditBlockList(RequestContext& ctx) { return EditListFile(ctx, ListFile::kBlockList); }
int EditKeywords(RequestContext& ctx) { return EditListFile(ctx, ListFile::kKeywords); }

// The list editors and the setup save come before the record count: they do
// not read records. A setup request that is not a POST has passed its first
// check here and gets the setup page after the count.
StepResult EditListsOrSaveSetup(RequestContext& ctx) {
  if (HasParameter("blockfilter")) return Guarded(ctx, AddressGuard::kBlockFilter, EditBlockList);
  if (HasParameter("keywords")) return Guarded(ctx, AddressGuard::kKeywords, EditKeywords);
  if (!HasParameter("setup")) return kGoOn;
  if (StepResult end = CheckAddress(ctx, AddressGuard::kSetupPage)) return end;
  if (IsPostRequest(ctx)) return Guarded(ctx, AddressGuard::kSetupAdmin, SaveSetup);
  return kGoOn;
}

// A book without a data file goes to the new-book flow, which may let the
// run go on when the book's section names its own data file.
StepResult HandOverNewBook(RequestContext& ctx) {
  if (FileExists(ctx.dataPath)) return kGoOn;
  if (StepResult end = RefuseNewBookWhenDisabled(ctx)) return end;
  return Guarded(ctx, AddressGuard::kCreateBook, StartNewBook);
}

// Exactly one action answers the request. `confirm` keeps a POST from ever
// being taken as a new entry.
int RunOneAction(RequestContext& ctx) {
  if (HasParameter("lock") || HasParameter("unlock")) {
    return Guarded(ctx, AddressGuard::kLock, LockOrUnlockBook);
  }
  if (HasParameter("setup")) return Guarded(ctx, AddressGuard::kSetupAdmin, ShowSetup);
  if (HasParameter("admin")) return Guarded(ctx, AddressGuard::kAdmin, AdministerBook);
  if (HasParameter("confirm") || !IsPostRequest(ctx)) return ViewGuestbook(ctx);
  if (StepResult end = PostEntry(ctx)) return *end;
  return ViewGuestbook(ctx);
}

}  // namespace

int EndWithError(RequestContext& ctx, std::string_view message, int status) {
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  PrintErrorPage(ctx.messageText, ctx.cssHref, ctx.rawCgi, 200, true);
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
                 std::string_view message, int status) {
  LogRequestEvent(ctx, eventName, detail);
  return EndWithError(ctx, message, status);
}

bool IsConfirmedPost(const RequestContext& ctx) {
  std::optional<std::string_view> confirm = GetParameter("confirm");
  return confirm && EqualsNoCase(*confirm, "yes") && IsPostRequest(ctx);
}

BookFiles BookFilesOf(const RequestContext& ctx) {
  return BookFiles{ctx.dataPath, ctx.settingsPath, ctx.bookSection};
}

bool IsPostRequest(const RequestContext& ctx) { return EqualsNoCase(ctx.requestMethod, "POST"); }

namespace {

// A POST is often answered without its body being read: the offline page, a
// refused client, a confirmation. Its body is dropped after the answer, so
// that the run ends only once the web server has handed all of it over: a
// gateway such as fcgiwrap (nginx) that is still writing the body when the
// program has ended answers the client with an error of its own in place of
// the page.
void DropUnreadPostBody(const RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return;
  FlushOutput();
  const std::optional<std::string> contentLength = GetEnvironment("CONTENT_LENGTH");
  DiscardPostBody(contentLength, ctx.postBodyBytesRead, stdin);
}

int AnswerRequest(RequestContext& ctx, int argc, char** argv) {
  std::string_view executablePath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (StepResult end = StartUp(ctx, executablePath)) return *end;
  if (StepResult end = CompleteStartUp(ctx)) return *end;
  if (StepResult end = RefuseOfflineBook(ctx)) return *end;
  if (StepResult end = RefuseBlockedClient(ctx)) return *end;
  if (StepResult end = RefuseOtherSite(ctx)) return *end;
  ReadRequestOptions(ctx);
  if (StepResult end = EditListsOrSaveSetup(ctx)) return *end;
  if (StepResult end = HandOverNewBook(ctx)) return *end;
  if (StepResult end = BringRecordCountInLine(ctx)) return *end;
  ResolvePosition(ctx);
  return RunOneAction(ctx);
}

}  // namespace

int RunRequest(int argc, char** argv) {
  RequestContext ctx;
  const int status = AnswerRequest(ctx, argc, argv);
  DropUnreadPostBody(ctx);
  return status;
}

}  // namespace vellumo
