// The steps of a post, each a function that lets the post go on or ends the
// run with its refusal, called by PostEntry in the order in which they are
// tried. Nothing is written to the data file or the settings file before
// the append, so a refused post leaves the book as it was.
//
// The defences against scripts rest on what a person's browser does and a
// script posting blindly does not: it loads the page first (the form token,
// signed with the site secret and bound to the book), takes a few seconds
// to fill in the form (the token's age), leaves alone the field it cannot
// see (the trap field), and sends each form once (the ledger of tokens
// used). None of them bans anybody: a person caught by one gets the form
// back, filled in, and can send it again.
#include "actions/post.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "support/address_match.h"
#include "access/list_files.h"
#include "access/post_ledger.h"
#include "access/hold_rules.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "render/entry_format.h"
#include "render/guestbook_page.h"
#include "render/page.h"
#include "store/book_store.h"
#include "store/records.h"
#include "support/event_log.h"
#include "support/form_token.h"
#include "support/mail_alert.h"
#include "support/moderation_link.h"
#include "support/signature.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kHeldEvent = "Held-Entry";
constexpr std::string_view kEntryDetailFormat = "entry %s";
// What a held entry's alert says in place of its links while the site's
// own address is not set: links are never made from the host a request
// named.
constexpr std::string_view kNoLinksNote =
    "This mail carries no links to approve or reject the entry: links in mail need the "
    "SiteAddress setting, the site's own address (such as https://guests.example.org) in the "
    "[Config] section of Vellumo.ini. Decide on the entry in the list of held entries of the "
    "administration page.";

constexpr std::string_view kForbiddenEvent = "POST: Forbidden";
constexpr std::string_view kForbiddenMessage =
    "Your session has timed-out or your address is blocked from posting<p>Go back and try again";

struct BodyFailureEvent {
  PostBodyStatus status;
  std::string_view event;
};

constexpr std::array<BodyFailureEvent, 5> kBodyFailureEvents = {{
    {PostBodyStatus::kMissingLength, "POST: No CONTENT_LENGTH value"},
    {PostBodyStatus::kMissingType, "POST: No CONTENT_TYPE value"},
    {PostBodyStatus::kOutOfMemory, "POST: Insufficient Memory"},
    {PostBodyStatus::kShortRead, "POST: CGI STDIN Read Failure"},
    {PostBodyStatus::kTooLarge, "POST: Body Too Large"},
}};

// A script that fills in every field it finds fills in the trap field too;
// it is told that all went well, so that it has nothing to learn from.
constexpr std::string_view kHoneypotEvent = "POST: Honeypot";
constexpr std::string_view kHoneypotMessage = "Thank you for signing the guestbook";

// The form token: each refusal says what to do, and the form below it is
// the remedy.
constexpr std::string_view kTokenField = "token";
constexpr std::int64_t kPostTokenMaxAge = 24 * 60 * 60;
static_assert(kPostLedgerKeepSeconds >= kPostTokenMaxAge + kTokenClockAllowance,
              "the ledger remembers a form for as long as its token lives");
constexpr std::string_view kNoSecretMessage =
    "Error: This guestbook cannot check its form: its secret file could not be read or made "
    "beside the settings file<p>Your entry was not saved";

struct TokenRefusal {
  TokenCheck check;
  std::string_view event;
  std::string_view message;
  int exitStatus;
};
constexpr std::array<TokenRefusal, 5> kTokenRefusals = {{
    {TokenCheck::kMissing, "POST: Form Token Missing",
     "Your entry was sent from an old copy of the form<p>Please check it below and send it again",
     0},
    {TokenCheck::kForged, "POST: Form Token Forged",
     "This form was not made by this guestbook for your network<p>Please check your entry "
     "below and send it again",
     1},
    {TokenCheck::kAhead, "POST: Form Token Ahead",
     "The form is dated ahead of this guestbook's clock<p>Please check your entry below and "
     "send it again",
     0},
    {TokenCheck::kExpired, "POST: Form Token Expired",
     "The form was more than a day old<p>Please check your entry below and send it again", 0},
    {TokenCheck::kTooFresh, "POST: Too Fast",
     "Your entry was sent too quickly after the form was loaded<p>Please check it below, wait a "
     "few seconds and send it again",
     0},
}};

constexpr std::string_view kReusedEvent = "POST: Form Token Reused";
constexpr std::string_view kReusedDetailFormat = "entry %i";
// How far below the number it was made with an entry is looked for, once
// deletions have moved it down.
constexpr int kReusedEntrySearch = 100;

constexpr std::string_view kRateEvent = "POST: Rate Limit";
constexpr std::string_view kRateFormat =
    "Too many entries have come from your address in the last %i minutes<p>Please try again "
    "after %s";
constexpr std::string_view kRateTimeFormat = "H:i";
constexpr std::string_view kRateDateFormat = "l jS F Y";
constexpr std::string_view kRateDayAndTimeFormat = "%s at %s";

constexpr std::string_view kLinksEvent = "POST: Too Many Links";
constexpr std::string_view kLinksDetailFormat = "%i links";
constexpr std::string_view kLinksFormat =
    "Your message holds %i links, and this guestbook takes at most %i in one message<p>Please "
    "remove some of them below and send it again";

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
// A name or message of nothing but these is no name or message.
constexpr std::string_view kBlanks = " \t\r\n";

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
// The words the guestbook page is sent on with (see GuestbookNoticeOf).
constexpr std::string_view kPostedWord = "posted";
constexpr std::string_view kAlreadyWord = "already";
constexpr std::string_view kHeldWord = "held";
// A book that holds back more entries than it may is refused further ones
// that would wait; the visitor keeps the form.
constexpr std::string_view kQueueFullEvent = "POST: Queue Full";
constexpr std::string_view kQueueFullMessage =
    "Too many entries are waiting for the administrator's approval<p>Please try again later";
constexpr std::string_view kSenderQueueFullEvent = "POST: Queue Full For Sender";
constexpr std::string_view kSenderQueueFullMessage =
    "Too many entries from your address are waiting for the administrator's approval<p>Please "
    "try again once they have been decided";

// The body as read and the boundary its parts are delimited by.
struct PostedForm {
  bool read = false;
  std::string body;
  std::string boundary;

  std::optional<std::string> Field(std::string_view name) const {
    if (!read) return std::nullopt;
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

// One post on its way through the checks: the request, the form as sent,
// the entry taken from it so far, and the nonce of the form's token.
struct Post {
  RequestContext& ctx;
  PostedForm form;
  PostedEntry entry;
  std::string nonce;
  std::optional<HeldPost> held;  // the entry waits for approval (moderation.h)
};

std::string_view BodyFailureEventOf(PostBodyStatus status) {
  for (const BodyFailureEvent& row : kBodyFailureEvents) {
    if (row.status == status) return row.event;
  }
  return std::string_view();
}

bool IsBlank(std::string_view text) { return Trim(text, kBlanks).empty(); }

// The form once more below a refusal, with a fresh token and what the
// visitor sent in its fields (cut as the page would take them), so that
// nothing typed is lost.
void PrintFormAgain(Post& post) {
  RequestContext& ctx = post.ctx;
  EntryFormValues again;
  again.scriptName = ctx.scriptName;
  again.bookName = ctx.bookName;
  if (ctx.program.securePost) {
    again.signature = MakePostSignature(CurrentTime(), ctx.program.signatureKey);
  }
  again.token = PostFormToken(ctx);
  again.tableWidth = ctx.book.tableWidth;
  again.allowLinks = ctx.book.allowLinks;
  again.allowHTML = ctx.book.allowHTML;
  again.name = post.form.Field("name").value_or("").substr(0, kMaxLine);
  again.email = post.form.Field("email").value_or("").substr(0, kMaxLine);
  again.message = post.form.Field("message").value_or("").substr(0, kMessageWidth);
  PrintEntryFormAgain(ctx.out, again);
}

// A refusal: the event goes to the book's log, the error page shows the
// message first and the form after it. Returns the exit status.
int RefusePost(Post& post, std::string_view event, std::string_view detail,
               std::string_view message, int exitStatus) {
  RefuseClient(post.ctx, event, detail, message, exitStatus);
  PrintFormAgain(post);
  return exitStatus;
}

// Reads the body into the form. Nothing goes to the log here: what a body
// that cannot be read means is the caller's to say.
PostBody ReadBody(RequestContext& ctx, PostedForm& form) {
  PostBody body = ReadPostBody(ctx.request.Env("CONTENT_LENGTH"), ctx.request.Env("CONTENT_TYPE"),
                               ctx.request.readBody, ctx.program.maxBodyBytes);
  ctx.postBodyBytesRead = body.bytesRead;
  if (body.status == PostBodyStatus::kRead) {
    form.read = true;
    form.body = std::move(body.text);
    form.boundary = GetMultipartBoundary(ctx.request.Env("CONTENT_TYPE"));
  }
  return body;
}

// The signature is bound to the day only, so a form left open over midnight
// is refused and the visitor has to load the page again. It is checked
// before the body is read; the body is read after all, for the form that
// the refusal gives back.
StepResult CheckSignature(Post& post) {
  RequestContext& ctx = post.ctx;
  if (!ctx.program.securePost) return kGoOn;
  std::optional<std::string_view> sig = ctx.request.Parameter("sig");
  if (sig && !sig->empty() && CheckPostSignature(*sig, ctx.program.signatureKey)) return kGoOn;
  LogRequestEvent(ctx, kForbiddenEvent, ctx.userAgent);
  EndWithError(ctx, kForbiddenMessage, 1);
  ReadBody(ctx, post.form);
  if (post.form.read) PrintFormAgain(post);
  return 1;
}

StepResult ReadForm(Post& post) {
  RequestContext& ctx = post.ctx;
  PostBody body = ReadBody(ctx, post.form);
  if (body.status != PostBodyStatus::kRead) {
    return RefuseClient(ctx, BodyFailureEventOf(body.status), ctx.userAgent,
                        PostBodyFailureMessage(body.status, body.contentLength,
                                               ctx.program.maxBodyBytes),
                        0, AnswerForUnreadBody(body.status, HttpAnswer{}));
  }
  if (ctx.program.debug) {
    LogRequestEvent(ctx, "DEBUG: CONTENT_LENGTH", std::to_string(body.contentLength));
    LogRequestEvent(ctx, "DEBUG: MIME BOUNDARY", post.form.boundary);
    // The body is text up to its first NUL, as the fields are taken from it;
    // a NUL would not belong in a log line anyway.
    LogRequestEvent(ctx, "DEBUG: FORM POST DATA",
                    BoundedText(post.form.body, post.form.body.size()));
  }
  return kGoOn;
}

// Nobody sees the trap field, so nobody who fills it in is a person: the
// answer is a plain thank-you, and nothing is stored.
StepResult RefuseFilledTrap(Post& post) {
  RequestContext& ctx = post.ctx;
  const std::optional<std::string> trap = post.form.Field(kHoneypotField);
  if (!trap || trap->empty()) return kGoOn;
  return RefuseClient(ctx, kHoneypotEvent, ctx.userAgent, kHoneypotMessage, 0);
}

// The token must have been issued by this site for this book's form and
// the client's network, within the day, and at least MinFillSeconds before
// the post: a script that posts the moment it has the page is no person
// filling in a form.
StepResult CheckToken(Post& post) {
  RequestContext& ctx = post.ctx;
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr) return EndWithError(ctx, kNoSecretMessage, 1);
  const std::string token = post.form.Field(kTokenField).value_or("");
  TokenParts parts;
  const TokenCheck check =
      CheckFormToken(*secret, PostFormPurpose(ctx.bookName, ctx.clientAddress), token, CurrentEpochSeconds(), kPostTokenMaxAge,
                     ctx.program.minFillSeconds, &parts);
  if (check == TokenCheck::kValid) {
    post.nonce = parts.nonce;
    return kGoOn;
  }
  for (const TokenRefusal& row : kTokenRefusals) {
    if (row.check == check) return RefusePost(post, row.event, ctx.userAgent, row.message, row.exitStatus);
  }
  return RefusePost(post, kTokenRefusals.front().event, ctx.userAgent,
                    kTokenRefusals.front().message, 0);
}

// Double quotes would end the attributes the name is printed in.
StepResult TakeName(Post& post) {
  RequestContext& ctx = post.ctx;
  std::optional<std::string> name = post.form.Field("name");
  if (!name) return RefusePost(post, kNoNameEvent, ctx.userAgent, kNoNameMessage, 0);
  if (IsBlank(*name)) return RefusePost(post, kEmptyNameEvent, ctx.userAgent, kEmptyNameMessage, 0);
  post.entry.name = name->substr(0, kNameWidth);
  ReplaceChar(post.entry.name, '"', '\'');
  return kGoOn;
}

// The address is checked as posted and kept cut to its field.
StepResult TakeEmail(Post& post) {
  RequestContext& ctx = post.ctx;
  std::optional<std::string> email = post.form.Field("email");
  if (!email || email->empty()) return kGoOn;
  const bool blocked = ctx.program.blockHotmail && ContainsNoCase(*email, kBlockHotmailDomain);
  if (!IsValidEmail(*email) || blocked) {
    return RefusePost(post, kBadEmailEvent, *email, kBadEmailMessage, 0);
  }
  post.entry.email = email->substr(0, kEmailWidth);
  post.entry.emailGiven = true;
  return kGoOn;
}

StepResult TakeMessage(Post& post) {
  RequestContext& ctx = post.ctx;
  std::optional<std::string> message = post.form.Field("message");
  if (!message || IsBlank(*message)) {
    return RefusePost(post, kNoMessageEvent, ctx.userAgent, kNoMessageMessage, 0);
  }
  post.entry.message = message->substr(0, kMessageWidth);
  return kGoOn;
}

// Refusals for spam answer with 406 when the book sends error headers, so
// that the client learns that retrying the same post is pointless.
int EndSpamRefusal(Post& post, std::string_view message) {
  RequestContext& ctx = post.ctx;
  if (ctx.program.debug) {
    LogRequestEvent(ctx, ctx.program.sendErrorHeaders ? "Sending-header 406" : "Sending-header 200",
                    "");
  }
  ShowErrorPage(ctx, message, HttpAnswer{kSpamStatus, 0}, ctx.program.sendErrorHeaders);
  PrintFormAgain(post);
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
StepResult RefuseBannedTag(Post& post) {
  RequestContext& ctx = post.ctx;
  if (ctx.book.allowHTML) return kGoOn;
  const std::string_view tag = FindBannedTag(post.entry.message);
  if (tag.empty()) return kGoOn;
  LogRequestEvent(ctx, kBannedTagEvent, tag);
  const std::string message =
      Format(kBannedTagFormat, TagShown(tag)) + BanLength(ctx.program.banDays);
  BanClient(ctx, kBannedTagReason, tag);
  return EndSpamRefusal(post, message);
}

// The local machine, in any form of its loopback address, is the
// administrator trying the list out: it is told what was found, and neither
// blocked nor kept waiting.
StepResult RefuseBannedKeyword(Post& post) {
  RequestContext& ctx = post.ctx;
  if (!ctx.book.spamFilter) return kGoOn;
  const KeywordAnswer found = FindKeyword(ctx.keywordPath, post.entry.message);
  if (found.damaged) LogDamagedList(ctx, ctx.keywordPath);
  const std::optional<std::string>& keyword = found.keyword;
  if (!keyword) return kGoOn;
  if (IsLoopbackAddress(ctx.clientAddress)) {
    return EndSpamRefusal(post, Format(kLocalKeywordFormat, ctx.clientAddress));
  }
  const std::string message = Format(kKeywordFormat, *keyword) + BanLength(ctx.program.banDays);
  LogRequestEvent(ctx, kKeywordEvent, *keyword);
  BanClient(ctx, kKeywordReason, *keyword);
  // The wait slows a spam script down at the cost of one process under CGI.
  // A FastCGI worker would be held from everyone else's requests for it, so
  // that a few such posts could stop the whole guestbook: there it is left
  // out, and the ban does the work.
  if (!ctx.request.sharedProcess) SleepSeconds(ctx.program.sleepDelay);
  return EndSpamRefusal(post, message);
}

// Links are what a spammer posts for; a person rarely needs more than a
// few. The visitor is told the limit and keeps the message to shorten.
StepResult RefuseManyLinks(Post& post) {
  RequestContext& ctx = post.ctx;
  const std::size_t links = CountLinks(post.entry.message, ctx.book.allowHTML);
  if (links <= static_cast<std::size_t>(ctx.program.maxLinks)) return kGoOn;
  const long count = static_cast<long>(links);
  return RefusePost(post, kLinksEvent, Format(kLinksDetailFormat, count),
                    Format(kLinksFormat, count, ctx.program.maxLinks), 0);
}

// When the visitor may try again, on the local clock and rounded up to the
// minute, with the date when it is not today.
std::string RetryTimeText(std::int64_t retryAt, std::int64_t nowEpoch) {
  const TimeValue now = CurrentTime();
  TimeValue at = now + (retryAt - nowEpoch);
  at += (60 - at % 60) % 60;
  const std::string time = FormatTime(kRateTimeFormat, at);
  if (FormatTime("Ymd", at) == FormatTime("Ymd", now)) return time;
  return Format(kRateDayAndTimeFormat, FormatTime(kRateDateFormat, at), time);
}

// The rate limit's window in seconds; 0 when the limit is off, and the
// ledger then keeps no sender lines at all.
std::int64_t RateWindowSeconds(const RequestContext& ctx) {
  if (ctx.program.postLimit <= 0) return 0;
  return static_cast<std::int64_t>(ctx.program.postWindowMinutes) * 60;
}

// The book's administrators try their book out as often as they like.
StepResult RefuseFastSender(Post& post, const PostLedger& ledger, std::int64_t now) {
  RequestContext& ctx = post.ctx;
  if (MatchFilterList(ctx.program.adminFilter, ctx.clientAddress)) return kGoOn;
  const std::optional<std::int64_t> allowedAt =
      ledger.NextPostAllowedAt(now, ctx.program.postLimit, RateWindowSeconds(ctx));
  if (!allowedAt) return kGoOn;
  return RefusePost(post, kRateEvent, ctx.userAgent,
                    Format(kRateFormat, ctx.program.postWindowMinutes,
                           RetryTimeText(*allowedAt, now)),
                    0);
}

// The entry's number now: where it was made, or, when deletions have moved
// it down since, where its identity is found below that; the place it was
// made when it is gone.
int CurrentNumberOf(RequestContext& ctx, const FormLine& made) {
  // The count taken when the request began may be older than the entry: a
  // copy of the form sent at the same moment made it meanwhile.
  const BookCount counted = StoreOf(ctx).Count();
  if (counted.status == StoreStatus::kDone) ctx.recordCount = counted.count;
  const int start = std::min(made.number, ctx.recordCount);
  if (start < 1) return 1;
  const BookPage page = StoreOf(ctx).ReadNewest(start, kReusedEntrySearch);
  if (page.status == StoreStatus::kDone) {
    for (const NumberedRecord& shown : page.records) {
      if (EntryIdentity(shown.record) == made.identity) return shown.number;
    }
  }
  return start;
}

// The guestbook page at the entry, with the word's notice: sent on to with
// 303, or shown at once where no header lines may be printed.
Response ShowEntryPage(RequestContext& ctx, int number, std::string_view word) {
  ctx.position = std::max(number, 1);
  ctx.postedWord = std::string(word);
  const std::string query = "book=" + ctx.bookName + "&pos=" + std::to_string(ctx.position);
  return RedirectAfterChange(ctx, query, word, FollowOn::kGuestbook);
}

// A form sent again (a reload, a double click, a script replaying it)
// makes no second entry: the answer is the page of the entry it made.
std::optional<Response> AnswerSentBefore(Post& post, const PostLedger& ledger) {
  const std::optional<FormLine> made = ledger.FormSentBefore();
  if (!made) return std::nullopt;
  RequestContext& ctx = post.ctx;
  LogRequestEvent(ctx, kReusedEvent, Format(kReusedDetailFormat, made->number));
  // The ledger numbers a held entry 0: it has no place in the book.
  if (made->number == 0) return ShowEntryPage(ctx, ctx.recordCount, kHeldWord);
  return ShowEntryPage(ctx, CurrentNumberOf(ctx, *made), kAlreadyWord);
}

// The entry is on the disk when this returns. Its number is where it landed,
// whatever others posted meanwhile, so the page that follows shows it.
// The address the book keeps of the signer: all of it, or with
// ShortAddresses only the network it belongs to.
std::string KeptAddress(const RequestContext& ctx) {
  return ctx.book.shortAddresses ? NetworkOfAddress(ctx.clientAddress) : ctx.clientAddress;
}

StepResult AppendEntry(Post& post, const EntryRecord& record) {
  RequestContext& ctx = post.ctx;
  const Appended appended = StoreOf(ctx).Append(record);
  if (appended.status == StoreStatus::kDone) {
    ctx.recordCount = appended.number;
    ctx.position = appended.number;
    return kGoOn;
  }
  if (appended.status == StoreStatus::kBusy || appended.status == StoreStatus::kNoSpace) {
    AnswerStoreTrouble(ctx, appended.status, kEntryNotSaved);
    PrintFormAgain(post);
    return appended.status == StoreStatus::kBusy ? 0 : 1;
  }
  const std::string message =
      Format(kNoDataFileFormat, std::string_view(ctx.dataPath).substr(0, kMaxDataPathShown));
  return RefusePost(post, message, ctx.userAgent, message, 1);
}

// A book that moderates holds the entry back, in its pending file, until
// the administrator decides on it.
StepResult HoldEntry(Post& post, const EntryRecord& record) {
  RequestContext& ctx = post.ctx;
  const HoldAnswer held = HoldForApproval(ctx, record);
  if (held.full) return RefusePost(post, kQueueFullEvent, ctx.userAgent, kQueueFullMessage, 0);
  if (held.senderFull) {
    return RefusePost(post, kSenderQueueFullEvent, ctx.userAgent, kSenderQueueFullMessage, 0);
  }
  if (held.status == StoreStatus::kDone) return kGoOn;
  AnswerStoreTrouble(ctx, held.status, kEntryNotSaved);
  PrintFormAgain(post);
  return held.status == StoreStatus::kBusy ? 0 : 1;
}

// The last checks and the append happen under the ledger's locks of the
// form and the sender, so that of two posts of one form at the same moment
// only one makes an entry, and posts from one sender are counted one after
// another. The ledger then remembers the form's nonce and the sender.
std::optional<Response> AppendUnderLedger(Post& post, TimeValue entryTime) {
  RequestContext& ctx = post.ctx;
  const PostedEntry& entry = post.entry;
  const EntryFields fields{KeptAddress(ctx), entry.name,      entry.email,
                           entry.message,     ctx.countryCode, ctx.countryName};
  const EntryRecord record = BuildEntryRecord(entryTime, fields);
  // Whether a moderated book holds the entry back is found out before the
  // ledger's locks, which other posts may wait for: it may read the whole
  // book.
  post.held = HoldDecisionFor(ctx, record);
  const std::string folder = PostLedgerFolder(ctx);
  const std::int64_t window = RateWindowSeconds(ctx);
  std::int64_t now = 0;
  {
    const std::string* secret = SiteSecretOf(ctx);
    PostLedger ledger(folder, LedgerKeyOf(secret ? *secret : std::string()), post.nonce,
                      ctx.clientAddress);
    if (!ledger.held()) {
      AnswerStoreTrouble(ctx, StoreStatus::kBusy, kEntryNotSaved);
      PrintFormAgain(post);
      return 0;
    }
    now = CurrentEpochSeconds();
    if (std::optional<Response> end = AnswerSentBefore(post, ledger)) return end;
    if (StepResult end = RefuseFastSender(post, ledger, now)) return end;
    if (StepResult end = post.held ? HoldEntry(post, record) : AppendEntry(post, record)) {
      return end;
    }
    // The entry stands whether or not the ledger can be written: a full disk
    // costs only the memory of this one form.
    ledger.Record(FormLine{now, post.nonce, ctx.bookName, post.held ? 0 : ctx.recordCount,
                           EntryIdentity(record)},
                  now, window);
  }
  // Once its own locks are let go, the post tidies a little of the rest.
  TidyPostLedger(folder, post.nonce, now, window);
  return kGoOn;
}

}  // namespace

NewEntryAlert BookAlert(const RequestContext& ctx, int alertLevel, TimeValue entryTime) {
  NewEntryAlert alert;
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
  alert.smtpAlertLevel = alertLevel;
  alert.title = ctx.book.title;
  alert.entryTime = entryTime;
  return alert;
}

namespace {

void SendAlert(const RequestContext& ctx, const PostedEntry& entry, TimeValue entryTime) {
  NewEntryAlert alert = BookAlert(ctx, ctx.book.smtpAlertLevel, entryTime);
  alert.clientAddress = KeptAddress(ctx);
  const std::string base = MailLinkBase(ctx.program.siteAddress, ctx.scriptName);
  if (!base.empty()) alert.link = base + Format("?book=%s&pos=%i", ctx.bookName, ctx.recordCount);
  alert.keptName = entry.name;
  alert.eventText = std::string(kNewEntryEvent);
  alert.emailGiven = entry.emailGiven;
  SendNewEntryAlert(alert);
}

// Every check in its order; nothing when the entry was appended.
std::optional<Response> CheckAndAppend(Post& post, TimeValue& entryTime) {
  if (StepResult end = CheckSignature(post)) return end;
  if (StepResult end = ReadForm(post)) return end;
  if (StepResult end = RefuseFilledTrap(post)) return end;
  if (StepResult end = CheckToken(post)) return end;
  if (StepResult end = TakeName(post)) return end;
  if (StepResult end = TakeEmail(post)) return end;
  if (StepResult end = TakeMessage(post)) return end;
  if (StepResult end = RefuseBannedTag(post)) return end;
  if (StepResult end = RefuseBannedKeyword(post)) return end;
  if (StepResult end = RefuseManyLinks(post)) return end;
  // One reading of the clock dates the record and every date of the alert.
  entryTime = CurrentTime();
  return AppendUnderLedger(post, entryTime);
}

// --- Held entries ----------------------------------------------------------

// Whether the book already holds an entry of the signer: a pass over the
// book, which stops at the first. A book that cannot be read knows nobody,
// so the entry waits.
bool SignerKnown(const RequestContext& ctx, const EntryRecord& record) {
  const std::string address = EntryAddress(record);
  const std::string_view email = FieldText(record.email);
  bool known = false;
  const StoreStatus read = StoreOf(ctx).ReadAll([&](const NumberedRecord& numbered) {
    known = SameSigner(numbered.record, address, email);
    return !known;
  });
  return read == StoreStatus::kDone && known;
}

std::string DecisionLink(RequestContext& ctx, const std::string& base, const std::string& identity,
                         Decision decision) {
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr || base.empty()) return std::string();
  const DecisionTarget target{ctx.bookName, identity, decision};
  const std::string token = IssueDecisionToken(*secret, target, CurrentEpochSeconds());
  if (token.empty()) return std::string();
  return base + "?" + DecisionQuery(target, token);
}

void SendHeldAlert(RequestContext& ctx, const EntryRecord& record, TimeValue entryTime,
                   bool emailGiven) {
  NewEntryAlert alert = BookAlert(ctx, ctx.book.heldAlertLevel, entryTime);
  alert.clientAddress = EntryAddress(record);
  alert.keptName = std::string(FieldText(record.name));
  alert.eventText = std::string(kHeldEvent);
  alert.emailGiven = emailGiven;
  const std::string base = MailLinkBase(ctx.program.siteAddress, ctx.scriptName);
  if (base.empty()) {
    alert.noLinksNote = std::string(kNoLinksNote);
  } else {
    alert.link = base + "?" + QueuePageQuery(ctx);
    const std::string identity = EntryIdentity(record);
    alert.approveLink = DecisionLink(ctx, base, identity, Decision::kApprove);
    alert.rejectLink = DecisionLink(ctx, base, identity, Decision::kReject);
  }
  SendNewEntryAlert(alert);
}

}  // namespace

std::optional<HeldPost> HoldDecisionFor(RequestContext& ctx, const EntryRecord& record) {
  const Moderation moderation = ModerationOf(ctx.book.moderation);
  if (moderation == Moderation::kOff) return std::nullopt;
  HoldFacts facts;
  std::string holdWord;
  if (moderation == Moderation::kRules) {
    facts.links = CountLinks(FieldText(record.message), ctx.book.allowHTML);
    const KeywordAnswer found = FindKeyword(ctx.holdWordPath, HeldEntryText(record));
    if (found.damaged) LogDamagedList(ctx, ctx.holdWordPath);
    facts.holdWordFound = found.keyword.has_value();
    holdWord = found.keyword.value_or("");
    if (facts.links == 0 && !facts.holdWordFound) facts.signerKnown = SignerKnown(ctx, record);
  }
  const HoldReason reason = FirstHoldReason(moderation, facts);
  if (reason == HoldReason::kNone) return std::nullopt;
  return HeldPost{record, HoldReasonText(reason, facts.links, holdWord)};
}

// The sender's held entries are counted from the pending file itself,
// which holds at most kMaxHeldEntries: no other file has to keep up with
// decisions. Posts of one sender take turns on its ledger locks meanwhile,
// so two of them never both take the last place of its share.
HoldAnswer HoldForApproval(RequestContext& ctx, const EntryRecord& record) {
  const PendingStore pending = PendingOf(ctx);
  const BookCount held = pending.Count();
  if (held.status != StoreStatus::kDone) return HoldAnswer{held.status, false, false};
  if (held.count >= kMaxHeldEntries) return HoldAnswer{StoreStatus::kDone, true, false};
  const int perSender = ctx.program.heldPerSender;
  if (held.count > 0 && perSender > 0 && !MatchFilterList(ctx.program.adminFilter, ctx.clientAddress)) {
    const HeldEntries entries = pending.Read();
    if (entries.status != StoreStatus::kDone) return HoldAnswer{entries.status, false, false};
    std::vector<std::string> addresses;
    for (const EntryRecord& entry : entries.records) addresses.push_back(EntryAddress(entry));
    if (SenderQueueFull(addresses, ctx.clientAddress, EntryAddress(record), perSender)) {
      return HoldAnswer{StoreStatus::kDone, false, true};
    }
  }
  return HoldAnswer{pending.Hold(record).status, false, false};
}

void RecordHeldPost(RequestContext& ctx, const HeldPost& held, TimeValue entryTime,
                    bool emailGiven) {
  LogEvent(ctx.logPath, EntryAddress(held.record), kHeldEvent,
           held.reason + "; " + Format(kEntryDetailFormat, EntryIdentity(held.record)));
  TidyHeldEntries(ctx);
  if (ctx.book.heldAlertLevel > 0) SendHeldAlert(ctx, held.record, entryTime, emailGiven);
}


bool IsValidEmail(std::string_view text) {
  const std::size_t length = text.size();
  if (length < 6) return false;
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || at < 1 || at + 4 >= length) return false;
  const std::size_t dot = text.rfind('.');
  return dot != std::string_view::npos && dot > at && dot + 2 < length;
}

Response PostEntry(RequestContext& ctx) {
  Post post{ctx, PostedForm(), PostedEntry(), std::string(), std::nullopt};
  TimeValue entryTime = 0;
  if (std::optional<Response> end = CheckAndAppend(post, entryTime)) return *end;
  if (post.held) {
    RecordHeldPost(ctx, *post.held, entryTime, post.entry.emailGiven);
    return ShowEntryPage(ctx, ctx.recordCount, kHeldWord);
  }
  LogEventWithExtra(ctx.logPath, KeptAddress(ctx), kNewEntryEvent, ctx.userAgent, ctx.countryCode);
  if (ctx.book.smtpAlertLevel > 0) SendAlert(ctx, post.entry, entryTime);
  return ShowEntryPage(ctx, ctx.recordCount, kPostedWord);
}

}  // namespace vellumo
