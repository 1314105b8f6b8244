// The steps of a post, each a function that lets the post go on or ends the
// run with its refusal, called by PostEntry in the order in which they are
// tried. Nothing is written to the data file or the settings file before
// the append, so a refused post leaves the book as it was.
#include "posting.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "access/address_match.h"
#include "access/list_files.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "render/entry_format.h"
#include "render/page.h"
#include "store/book_store.h"
#include "store/records.h"
#include "support/event_log.h"
#include "support/mail_alert.h"
#include "support/signature.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kForbiddenEvent = "POST: Forbidden";
constexpr std::string_view kForbiddenMessage =
    "Your session has timed-out or your address is blocked from posting<p>Go back and try again";

struct BodyFailureEvent {
  PostBodyStatus status;
  std::string_view event;
};

constexpr std::array<BodyFailureEvent, 4> kBodyFailureEvents = {{
    {PostBodyStatus::kMissingLength, "POST: No CONTENT_LENGTH value"},
    {PostBodyStatus::kMissingType, "POST: No CONTENT_TYPE value"},
    {PostBodyStatus::kOutOfMemory, "POST: Insufficient Memory"},
    {PostBodyStatus::kShortRead, "POST: CGI STDIN Read Failure"},
}};

// A post without a name field most likely came from a client that cannot
// send multipart forms; the visitor is pointed to a browser that can.
constexpr std::string_view kNoNameEvent = "POST: Missing NAME Value";
constexpr std::string_view kNoNameMessage =
    "Could not retrieve posted name data<p>Your browser may not be POST compatible<p>"
    "<a href=\"https://www.mozilla.org/firefox/\">Firefox</a> is recommended";
constexpr std::string_view kEmptyNameEvent = "POST: NAME Value is Empty";
constexpr std::string_view kEmptyNameMessage = "You must enter a name";
constexpr std::string_view kBadEmailEvent = "POST: Invalid or blocked Email";
constexpr std::string_view kBadEmailMessage =
    "The email address is invalid or blocked - please try again";
constexpr std::string_view kNoMessageEvent = "POST: Missing MESSAGE Value";
constexpr std::string_view kNoMessageMessage = "You must enter a message";

// The refusals that block end with how long, unless bans never end.
constexpr std::string_view kBanDaysFormat = " for %i days";
constexpr std::string_view kBanOneDay = " for 1 day";
constexpr std::string_view kBannedTagReason = "HTML tag";
constexpr std::string_view kKeywordReason = "keyword";
constexpr std::string_view kBannedTagEvent = "BANNED-HTML-Blocked-IP";
constexpr std::string_view kBannedTagFormat =
    "HTML is banned and tag \"&lt;%s ...&gt;\" was detected<p>Your IP address will be blocked";
constexpr std::string_view kKeywordEvent = "Keyword-Blocked-IP";
constexpr std::string_view kKeywordFormat =
    "Banned word or phrase \"%s\" detected<p>Your IP address will be blocked";
constexpr std::string_view kLocalKeywordFormat =
    "Banned keyword IP block triggered but will not apply to %s<p>";
constexpr int kSpamStatus = 406;

constexpr std::string_view kNoDataFileFormat = "Error: Couldn't open data file %s";
constexpr std::size_t kMaxDataPathShown = 1024;
constexpr std::string_view kNewEntryEvent = "New-Entry";
constexpr std::string_view kEntryNotSaved = "your entry could not be saved";

// The body as read and the boundary its parts are delimited by.
struct PostedForm {
  std::string body;
  std::string boundary;

  std::optional<std::string> Field(std::string_view name) const {
    return GetFormField(body, boundary, name);
  }
};

// The entry as its record keeps it.
struct PostedEntry {
  std::string name;
  std::string email;  // empty when none was given
  std::string message;
  bool emailGiven = false;
};

std::optional<std::string_view> AsView(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  return std::string_view(*value);
}

std::string_view BodyFailureEventOf(PostBodyStatus status) {
  for (const BodyFailureEvent& row : kBodyFailureEvents) {
    if (row.status == status) return row.event;
  }
  return std::string_view();
}

// The signature is bound to the day only, so a form left open over midnight
// is refused and the visitor has to load the page again.
StepResult CheckSignature(RequestContext& ctx) {
  if (!ctx.program.securePost) return kGoOn;
  std::optional<std::string_view> sig = GetParameter("sig");
  if (sig && !sig->empty() && CheckPostSignature(*sig, ctx.program.signatureKey)) return kGoOn;
  return RefuseClient(ctx, kForbiddenEvent, ctx.userAgent, kForbiddenMessage, 1);
}

StepResult ReadForm(RequestContext& ctx, PostedForm& form) {
  const std::optional<std::string> contentLength = GetEnvironment("CONTENT_LENGTH");
  const std::optional<std::string> contentType = GetEnvironment("CONTENT_TYPE");
  PostBody body = ReadPostBody(AsView(contentLength), AsView(contentType), stdin);
  ctx.postBodyBytesRead = body.bytesRead;
  if (body.status != PostBodyStatus::kRead) {
    return RefuseClient(ctx, BodyFailureEventOf(body.status), ctx.userAgent,
                        PostBodyFailureMessage(body.status, body.contentLength), 0);
  }
  form.body = std::move(body.text);
  form.boundary = GetMultipartBoundary(AsView(contentType));
  if (ctx.program.debug) {
    LogRequestEvent(ctx, "DEBUG: CONTENT_LENGTH", std::to_string(body.contentLength));
    LogRequestEvent(ctx, "DEBUG: MIME BOUNDARY", form.boundary);
    // The body is text up to its first NUL, as the fields are taken from it;
    // a NUL would not belong in a log line anyway.
    LogRequestEvent(ctx, "DEBUG: FORM POST DATA", BoundedText(form.body, form.body.size()));
  }
  return kGoOn;
}

// Double quotes would end the attributes the name is printed in.
StepResult TakeName(RequestContext& ctx, const PostedForm& form, PostedEntry& entry) {
  std::optional<std::string> name = form.Field("name");
  if (!name) return RefuseClient(ctx, kNoNameEvent, ctx.userAgent, kNoNameMessage, 0);
  if (name->empty()) return RefuseClient(ctx, kEmptyNameEvent, ctx.userAgent, kEmptyNameMessage, 0);
  entry.name = name->substr(0, kNameWidth);
  ReplaceChar(entry.name, '"', '\'');
  return kGoOn;
}

// The address is checked as posted and kept cut to its field.
StepResult TakeEmail(RequestContext& ctx, const PostedForm& form, PostedEntry& entry) {
  std::optional<std::string> email = form.Field("email");
  if (!email || email->empty()) return kGoOn;
  const bool blocked = ctx.program.blockHotmail && ContainsNoCase(*email, kBlockHotmailDomain);
  if (!IsValidEmail(*email) || blocked) {
    return RefuseClient(ctx, kBadEmailEvent, *email, kBadEmailMessage, 0);
  }
  entry.email = email->substr(0, kEmailWidth);
  entry.emailGiven = true;
  return kGoOn;
}

StepResult TakeMessage(RequestContext& ctx, const PostedForm& form, PostedEntry& entry) {
  std::optional<std::string> message = form.Field("message");
  if (!message || message->empty()) {
    return RefuseClient(ctx, kNoMessageEvent, ctx.userAgent, kNoMessageMessage, 0);
  }
  entry.message = message->substr(0, kMessageWidth);
  return kGoOn;
}

// Refusals for spam answer with 406 when the book sends error headers, so
// that the client learns that retrying the same post is pointless.
int EndSpamRefusal(RequestContext& ctx, std::string_view message) {
  if (ctx.program.debug) {
    LogRequestEvent(ctx, ctx.program.sendErrorHeaders ? "Sending-header 406" : "Sending-header 200",
                    "");
  }
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  PrintErrorPage(ctx.messageText, ctx.cssHref, ctx.rawCgi, kSpamStatus,
                 ctx.program.sendErrorHeaders);
  return 0;
}

std::string BanLength(int banDays) {
  if (banDays <= 0) return std::string();
  return banDays == 1 ? std::string(kBanOneDay) : Format(kBanDaysFormat, banDays);
}

// Puts the client on the block list for the reason, dated now.
void BanClient(const RequestContext& ctx, std::string_view kind, std::string_view found) {
  AppendBlockedAddress(ctx.blockListPath, ctx.clientAddress, BanReason{kind, found},
                       BanClock{CurrentTime(), ctx.program.banDays});
}

// The tag as the refusal shows it: inside "&lt;" and " ...&gt;", so its own
// angle brackets go.
std::string TagShown(std::string_view tag) {
  std::string shown(tag);
  shown.erase(
      std::remove_if(shown.begin(), shown.end(), [](char c) { return c == '<' || c == '>'; }),
      shown.end());
  return shown;
}

// The checks search only what the entry would keep: text past the message's
// field is never stored or shown.
StepResult RefuseBannedTag(RequestContext& ctx, const PostedEntry& entry) {
  if (ctx.book.allowHTML) return kGoOn;
  const std::string_view tag = FindBannedTag(entry.message);
  if (tag.empty()) return kGoOn;
  LogRequestEvent(ctx, kBannedTagEvent, tag);
  const std::string message =
      Format(kBannedTagFormat, TagShown(tag)) + BanLength(ctx.program.banDays);
  BanClient(ctx, kBannedTagReason, tag);
  return EndSpamRefusal(ctx, message);
}

// The local machine, in any form of its loopback address, is the
// administrator trying the list out: it is told what was found, and neither
// blocked nor kept waiting.
StepResult RefuseBannedKeyword(RequestContext& ctx, const PostedEntry& entry) {
  if (!ctx.book.spamFilter) return kGoOn;
  const KeywordAnswer found = FindKeyword(ctx.keywordPath, entry.message);
  if (found.damaged) LogDamagedList(ctx, ctx.keywordPath);
  const std::optional<std::string>& keyword = found.keyword;
  if (!keyword) return kGoOn;
  if (IsLoopbackAddress(ctx.clientAddress)) {
    return EndSpamRefusal(ctx, Format(kLocalKeywordFormat, ctx.clientAddress));
  }
  const std::string message = Format(kKeywordFormat, *keyword) + BanLength(ctx.program.banDays);
  LogRequestEvent(ctx, kKeywordEvent, *keyword);
  BanClient(ctx, kKeywordReason, *keyword);
  SleepSeconds(ctx.program.sleepDelay);
  return EndSpamRefusal(ctx, message);
}

// The entry is on the disk when this returns. Its number is where it landed,
// whatever others posted meanwhile, so the page that follows shows it.
StepResult AppendEntry(RequestContext& ctx, const PostedEntry& entry, TimeValue entryTime) {
  const EntryFields fields{ctx.clientAddress, entry.name,      entry.email,
                           entry.message,     ctx.countryCode, ctx.countryName};
  const Appended appended = StoreOf(ctx).Append(BuildEntryRecord(entryTime, fields));
  if (appended.status == StoreStatus::kDone) {
    ctx.recordCount = appended.number;
    ctx.position = appended.number;
    SyncRecordCount(ctx);
    return kGoOn;
  }
  if (appended.status == StoreStatus::kBusy || appended.status == StoreStatus::kNoSpace) {
    return AnswerStoreTrouble(ctx, appended.status, kEntryNotSaved);
  }
  const std::string message =
      Format(kNoDataFileFormat, std::string_view(ctx.dataPath).substr(0, kMaxDataPathShown));
  return RefuseClient(ctx, message, ctx.userAgent, message, 1);
}

void SendAlert(const RequestContext& ctx, const PostedEntry& entry, TimeValue entryTime) {
  NewEntryAlert alert;
  alert.clientAddress = ctx.clientAddress;
  alert.httpHost = ctx.httpHost;
  alert.bookName = ctx.bookName;
  alert.logPath = ctx.logPath;
  alert.tempDirectory = ctx.tempDirectory;
  alert.countryCode = ctx.countryCode;
  alert.countryName = ctx.countryName;
  alert.smtpApplication = ctx.program.smtpApplication;
  alert.smtpCommand = ctx.program.smtpCommand;
  alert.smtpTemplate = ctx.program.smtpTemplate;
  alert.purgeTempFiles = ctx.program.purgeTempFiles;
  alert.debug = ctx.program.debug;
  alert.smtpAlertLevel = ctx.book.smtpAlertLevel;
  alert.title = ctx.book.title;
  alert.entryTime = entryTime;
  alert.keptName = entry.name;
  alert.eventText = std::string(kNewEntryEvent);
  alert.emailGiven = entry.emailGiven;
  alert.entryNumber = ctx.recordCount;
  SendNewEntryAlert(alert);
}

}  // namespace

bool IsValidEmail(std::string_view text) {
  const std::size_t length = text.size();
  if (length < 6) return false;
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at < 1 || at + 4 >= length) return false;
  const std::size_t dot = text.rfind('.');
  return dot != std::string_view::npos && dot > at && dot + 2 < length;
}

StepResult PostEntry(RequestContext& ctx) {
  if (StepResult end = CheckSignature(ctx)) return end;
  PostedForm form;
  if (StepResult end = ReadForm(ctx, form)) return end;
  PostedEntry entry;
  if (StepResult end = TakeName(ctx, form, entry)) return end;
  if (StepResult end = TakeEmail(ctx, form, entry)) return end;
  if (StepResult end = TakeMessage(ctx, form, entry)) return end;
  if (StepResult end = RefuseBannedTag(ctx, entry)) return end;
  if (StepResult end = RefuseBannedKeyword(ctx, entry)) return end;
  // One reading of the clock dates the record and every date of the alert.
  const TimeValue entryTime = CurrentTime();
  if (StepResult end = AppendEntry(ctx, entry, entryTime)) return end;
  ctx.eventName = std::string(kNewEntryEvent);
  LogEventWithExtra(ctx.logPath, ctx.clientAddress, kNewEntryEvent, ctx.userAgent, ctx.countryCode);
  if (ctx.book.smtpAlertLevel > 0) SendAlert(ctx, entry, entryTime);
  return kGoOn;
}

}  // namespace vellumo
