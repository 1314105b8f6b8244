// The road of one request, in order: start-up, completing start-up, the
// access decisions, the record count, the position, and one action. Each
// step either lets the run go on or ends it with an exit status, which goes
// back up to main.
#include "request.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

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

// An address check, then the action it guards.
int Guarded(RequestContext& ctx, AddressGuard guard, int (*action)(RequestContext&)) {
  if (StepResult end = CheckAddress(ctx, guard)) return *end;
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
  return StartNewBook(ctx);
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

int RefuseClient(RequestContext& ctx, std::string_view eventName, std::string_view detail,
                 std::string_view message, int status) {
  LogRequestEvent(ctx, eventName, detail);
  return EndWithError(ctx, message, status);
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
