// The helpers an action ends its run with or leans on: the error page and
// the refusal of a client, the page for store trouble, the form read once,
// the site secret loaded once, the tokens of the program's forms, and the
// way on after a change.
#include "actions/action.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "access/hold_rules.h"
#include "access/post_ledger.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "render/admin_pages.h"
#include "render/page.h"
#include "support/event_log.h"
#include "support/form_token.h"
#include "support/site_secret.h"
#include "settings/ini.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/output.h"
#include "text/text.h"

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
constexpr std::string_view kListDamagedEvent = "List-Damaged";
constexpr std::string_view kDeletionEvent = "Admin-Deletion";
constexpr std::string_view kHeldExpiredEvent = "Held-Expired";
constexpr std::string_view kHeldExpiredFormat = "%s held longer than %s";

// Where an error page's "Go Back" leads. The pages run no script, so the
// browser's own history is out of reach: the link names the page the
// request came from as far as the program knows it. A book that is not
// there, or offline to visitors, would only show another error.
std::string BackHrefOf(const RequestContext& ctx) {
  // Before the request's script is known there is no link at all, so the error page offers only
  // "Home".
  if (ctx.scriptName.empty()) return std::string();
  // An administration answer always leads back to the administration page, such as
  // "/cgi/gb?book=Family&admin" for the script "/cgi/gb".
  if (ctx.administration) return ctx.scriptName + "?" + AdminPageQuery(ctx);
  // A locked book, or one whose data file is missing, gets no back link, since its page would only
  // show another error.
  if (ctx.book.locked || !FileExists(ctx.dataPath)) return std::string();
  return ctx.scriptName + "?book=" + ctx.bookName;
}

}  // namespace

void ShowErrorPage(RequestContext& ctx, std::string_view message, HttpAnswer answer,
                   bool sendErrorHeaders) {
  // The message is cut to kMaxMessage and kept in ctx.messageText, so the page and anything after
  // it read the same shown text.
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  const std::string back = BackHrefOf(ctx);
  PrintErrorPage(ctx.out, ctx.headers,
                 ErrorPageValues{ctx.messageText, ctx.cssHref, back, answer.status, sendErrorHeaders,
                                 answer.retryAfterSeconds});
}

// The exit status goes back unchanged; the HTTP status comes from answer alone, so the two are
// chosen independently.
int EndWithError(RequestContext& ctx, std::string_view message, int status, HttpAnswer answer) {
  ShowErrorPage(ctx, message, answer);
  return status;
}

bool LogRequestEvent(RequestContext& ctx, std::string_view eventName, std::string_view detail) {
  // The event name is cut to kMaxLine before it reaches the log; the result says whether the line
  // was written.
  return LogEvent(ctx.logPath, ctx.clientAddress, eventName.substr(0, kMaxLine), detail);
}

void LogDamagedList(RequestContext& ctx, const std::string& listPath) {
  std::vector<std::string>& logged = ctx.damagedListsLogged;
  // A path already logged in this request returns here, so each damaged list gets one event
  // however often its reader skips a line.
  if (std::find(logged.begin(), logged.end(), listPath) != logged.end()) return;
  logged.push_back(listPath);
  LogRequestEvent(ctx, kListDamagedEvent, listPath);
}

int RefuseClient(RequestContext& ctx, std::string_view eventName, std::string_view detail,
                 std::string_view message, int status, HttpAnswer answer) {
  // The event is logged before the page is printed; a failed log write does not stop the refusal.
  LogRequestEvent(ctx, eventName, detail);
  return EndWithError(ctx, message, status, answer);
}

std::optional<std::string> RequestForm::Field(std::string_view name) const {
  // Until ReadRequestForm has run, every field reads as nothing rather than as an empty value.
  if (!read) return std::nullopt;
  return GetFormField(body, boundary, name);
}

StepResult ReadRequestForm(RequestContext& ctx) {
  // Standard input can be read only once, so a second call goes on with the form already held.
  if (ctx.form.read) return kGoOn;
  const std::optional<std::string_view> type = ctx.request.Env("CONTENT_TYPE");
  const long limit = ctx.program.maxBodyBytes;
  PostBody body =
      ReadPostBody(ctx.request.Env("CONTENT_LENGTH"), type, ctx.request.readBody, limit);
  // The count is kept even when reading failed, so that the rest of the body can be dropped once
  // the answer is out.
  ctx.postBodyBytesRead = body.bytesRead;
  if (body.status != PostBodyStatus::kRead) {
    // A broken body ends the run with status 0 and no event: 413 for one above the limit, else
    // 400.
    return EndWithError(ctx, PostBodyFailureMessage(body.status, body.contentLength, limit), 0,
                        AnswerForUnreadBody(body.status, kBadRequest));
  }
  ctx.form.read = true;
  ctx.form.body = std::move(body.text);
  // The boundary is taken from CONTENT_TYPE here, once; Field needs it to find each part of the
  // body.
  ctx.form.boundary = GetMultipartBoundary(type);
  return kGoOn;
}

HttpAnswer AnswerForUnreadBody(PostBodyStatus status, HttpAnswer otherwise) {
  return status == PostBodyStatus::kTooLarge ? kTooLarge : otherwise;
}

const std::string* SiteSecretOf(RequestContext& ctx) {
  // The flag marks the load as tried, so a secret that could not be had is not tried again; every
  // later call gets null.
  if (!ctx.siteSecretLooked) {
    ctx.siteSecretLooked = true;
    ctx.siteSecret = LoadSiteSecret(ctx.programDirectory + std::string(kSiteSecretFileName));
  }
  return ctx.siteSecret ? &*ctx.siteSecret : nullptr;
}

std::string AdminFormToken(RequestContext& ctx, std::string_view action) {
  const std::string* secret = SiteSecretOf(ctx);
  // Without a secret the token is empty, and the form that carries it is refused when it comes
  // back.
  if (secret == nullptr) return std::string();
  return IssueFormToken(*secret, AdminFormPurpose(action, ctx.bookName), CurrentEpochSeconds());
}

bool IsConfirmedPost(const RequestContext& ctx) {
  std::optional<std::string_view> confirm = ctx.request.Parameter("confirm");
  // Both conditions must hold: a GET link carrying "confirm=yes" only brings the confirmation page
  // back.
  return confirm && EqualsNoCase(*confirm, "yes") && IsPostRequest(ctx);
}

std::string PostFormToken(RequestContext& ctx) {
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr) return std::string();
  // The token is bound to the book and the client's address, so it does not serve another book's
  // form.
  return IssueFormToken(*secret, PostFormPurpose(ctx.bookName, ctx.clientAddress),
                        CurrentEpochSeconds());
}

std::string DefaultLogPath(const RequestContext& ctx) {
  // With programDirectory "/srv/cgi/", the log is that directory, then the product name, then
  // ".csv".
  return ctx.programDirectory + std::string(kProductName) + ".csv";
}

BookStore StoreOf(const RequestContext& ctx) {
  // A fresh BookStore is built on each call from the data path and the two backup settings.
  return BookStore(ctx.dataPath, ctx.program.deleteBackups, ctx.program.dailyBackups);
}

int AnswerStoreTrouble(RequestContext& ctx, StoreStatus status, std::string_view what) {
  // A busy book ends with status 0 and 503 with retry after 5 seconds; a full disk ends with
  // status 1 and 507; the other statuses fall through to "Cannot open datafile" with status 1 and
  // 500.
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

int ReportSettingsNotSaved(RequestContext& ctx, WriteFailure failure) {
  // The reason is added only for a full disk, giving "...saved in <path> - the disk is
  // full<p>Nothing was changed" with status 507; any other failure gets 500.
  const std::string_view reason = failure == WriteFailure::kNoSpace ? kNoSpaceReason : "";
  return RefuseClient(ctx, kNotSavedEvent, ctx.settingsPath,
                      Format(kNotSavedFormat, ctx.settingsPath, reason), 1,
                      failure == WriteFailure::kNoSpace ? kNoStorage : kServerError);
}

Response RedirectAfterChange(RequestContext& ctx, std::string_view query, std::string_view done,
                             FollowOn show) {
  // Without header lines no redirect can be sent, so the action returns 0 and leaves the result
  // page to the driver through show.
  if (!ctx.out.sendHeader) return Response(0, show);
  // With query "book=Family&admin&pos=3" and done "deleted", the address is the script name
  // followed by "?book=Family&admin&pos=3&done=deleted".
  const std::string location = ctx.scriptName + "?" + std::string(query) + "&done=" +
                               std::string(done);
  PrintRedirect(ctx.out, ctx.headers, location);
  // 0 converts to a Response with no follow-on page: the redirect is the whole answer.
  return 0;
}

bool IsPostRequest(const RequestContext& ctx) { return EqualsNoCase(ctx.request.method, "POST"); }

// The confirmation page has no header lines of its own. Its form carries the
// token of the action it confirms, and sends the query back with what the
// query lacks (extra) and "&confirm=yes", and the fields given.
int AskForConfirmation(RequestContext& ctx, std::string_view message, std::string_view action,
                       std::string_view cancelQuery, std::string_view extra,
                       std::vector<std::pair<std::string, std::string>> fields) {
  // This page prints its own header line, since it is the whole answer.
  PrintResponseHeader(ctx.out, ResponseKind::kPage, ctx.headers);
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  ConfirmPageValues page;
  page.message = ctx.messageText;
  page.scriptName = ctx.scriptName;
  // The form posts back to the current query with extra appended; the page itself adds
  // "&confirm=yes".
  page.queryString = ctx.queryString + std::string(extra);
  page.cancelHref =
      cancelQuery.empty() ? std::string("/") : ctx.scriptName + "?" + std::string(cancelQuery);
  page.cssHref = ctx.cssHref;
  // The token names the confirmed action, so the confirmed post passes that action's own token
  // check.
  page.token = AdminFormToken(ctx, action);
  page.hiddenFields = std::move(fields);
  ShowConfirmPage(ctx.out, page);
  return 0;
}

std::string AdminPageQuery(const RequestContext& ctx) { return "book=" + ctx.bookName + "&admin"; }

PendingStore PendingOf(const RequestContext& ctx) { return PendingStore(StoreOf(ctx)); }

void TidyHeldEntries(RequestContext& ctx) {
  const PendingStore pending = PendingOf(ctx);
  // An approval left half done is finished before the held list is read.
  pending.FinishInterruptedApproval();
  const HeldEntries held = pending.Read();
  const TimeValue now = CurrentTime();
  const int days = ctx.book.heldDays;
  const auto tooLong = [now, days](const EntryRecord& record) {
    return HeldTooLong(record, now, days);
  };
  // When the read failed, or no entry is too old, nothing is rewritten, so most requests leave the
  // pending file untouched.
  if (held.status != StoreStatus::kDone ||
      std::none_of(held.records.begin(), held.records.end(), tooLong)) {
    return;
  }
  // RemoveWhere applies the same test while it rewrites the file; it may drop nothing, and then no
  // event is logged.
  const Decided dropped = pending.RemoveWhere(tooLong);
  if (dropped.records.empty()) return;
  // One event covers every entry dropped, counting the entries and the allowed days, each with its
  // singular or plural word.
  LogRequestEvent(ctx, kHeldExpiredEvent,
                  Format(kHeldExpiredFormat,
                         Counted(static_cast<long long>(dropped.records.size()), "entry", "entries"),
                         Counted(days, "day", "days")));
}

StepResult TakeDeletion(RequestContext& ctx, const Deletion& deletion, std::string_view notDeleted) {
  // A failed rewrite carries its own message and exit status, answered with 500.
  if (deletion.status == StoreStatus::kFailed) {
    return EndWithError(ctx, deletion.message, deletion.exitStatus, kServerError);
  }
  if (deletion.status != StoreStatus::kDone) {
    // Busy, full-disk or unreadable results go to AnswerStoreTrouble, with notDeleted naming what
    // was not done.
    return AnswerStoreTrouble(ctx, deletion.status, notDeleted);
  }
  ctx.recordCount = deletion.count;
  // Each deleted entry's number gets its own "Admin-Deletion" event.
  for (int number : deletion.deleted) LogRequestEvent(ctx, kDeletionEvent, IntegerToText(number));
  return kGoOn;
}

std::string PostLedgerFolder(const RequestContext& ctx) {
  // The folder path ends in '/', so a file name can be appended directly.
  return ctx.programDirectory + std::string(kPostLedgerFolderName) + "/";
}

std::string QueuePageQuery(const RequestContext& ctx) {
  return "book=" + ctx.bookName + "&admin&queue";
}

}  // namespace vellumo
