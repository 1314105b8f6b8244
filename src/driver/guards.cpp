// The guards between a client and the book: the offline state, the block
// list, the site a book belongs to, and, for every administrative action,
// its address filters, the host the administration answers under and the
// origin and form token of a change. Each guard either lets the run go on
// or ends it with the refusal's page (and, for a refusal of the client, one
// line in the book's log).
#include "driver/guards.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "access/request_origin.h"
#include "platform/clock.h"
#include "support/form_token.h"

#include "support/address_match.h"
#include "access/list_files.h"
#include "cgi/query.h"
#include "platform/files.h"
#include "render/page.h"
#include "settings/settings.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kOfflineMessage =
    "The guestbook is temporarily offline - Please try again later<p>";
constexpr std::string_view kAdministratorLinkFormat =
    "<small>(<a href=\"%s?admin&book=%s\">Administrator control</a>)</small><br>";
constexpr std::string_view kBannedEvent = "IP-Banned";
constexpr std::string_view kBannedFormat =
    "Your IP address (%s) is blocked from access to this page<p>";
// The end of a ban that the program wrote, after the refusal above.
constexpr std::string_view kBanEndsFormat = "This block ends on %s at %s";
constexpr std::string_view kBanEndsDateFormat = "l jS F Y";
constexpr std::string_view kBanEndsTimeFormat = "H:i";
constexpr std::string_view kBanNotLoggedMessage =
    "Unable to log event to log file - file may be locked";
constexpr std::string_view kWrongHostEvent = "Wrong book for HOST value";
constexpr std::string_view kWrongHostFormat =
    "Guestbook \"%s\" doesn't belong to website \"%s\"<p>Access is limited to a specific site";
constexpr std::string_view kAnyHost = "*";
constexpr std::string_view kForeignEvent = "Cross-Site-Denied";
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

// Which setting holds a filter; a null member ends a guard's list.
using FilterSetting = std::string ProgramSettings::*;

struct GuardRow {
  AddressGuard guard;
  std::array<FilterSetting, 2> filters;  // checked in this order
  std::string_view messageFormat;        // %s: the client's address
  std::string_view eventName;
  // What the guarded change's form token is signed for; its tokens say
  // "<action>:<book>", so a token of one form does nothing for another.
  std::string_view tokenAction;
};

constexpr FilterSetting kSetup = &ProgramSettings::setupFilter;
constexpr FilterSetting kAdminOnly = &ProgramSettings::adminFilter;
constexpr FilterSetting kNone = nullptr;
constexpr std::string_view kNotPermitted = "IP address \"%s\" is not permitted to access this page";

constexpr std::array<GuardRow, 12> kGuards = {{
    {AddressGuard::kBlockFilter, {kSetup, kAdminOnly}, kNotPermitted, "BlockFilter-Edit-Denied", "blockfilter"},
    {AddressGuard::kKeywords, {kSetup, kAdminOnly}, kNotPermitted, "Setup-Blocked", "keywords"},
    {AddressGuard::kSetupPage, {kSetup, kNone},
     "IP address \"%s\" is not permitted to access the setup page", "Setup-Denied", "setup"},
    {AddressGuard::kSetupAdmin, {kAdminOnly, kNone}, kNotPermitted, "Setup-Denied", "setup"},
    {AddressGuard::kCreateBook, {kAdminOnly, kNone},
     "Not found: IP address \"%s\" is not permitted to create new files", "Create-Denied", "create"},
    {AddressGuard::kLock, {kAdminOnly, kNone}, kNotPermitted, "Lock-Denied", "lock"},
    {AddressGuard::kAdmin, {kAdminOnly, kNone}, kNotPermitted, "Admin-Denied", "delete"},
    {AddressGuard::kExport, {kAdminOnly, kNone}, kNotPermitted, "Export-Denied", "export"},
    {AddressGuard::kErase, {kAdminOnly, kNone}, kNotPermitted, "Erase-Denied", "erase"},
    {AddressGuard::kHoldWords, {kSetup, kAdminOnly}, kNotPermitted, "HoldWords-Edit-Denied", "holdwords"},
    {AddressGuard::kModerate, {kAdminOnly, kNone}, kNotPermitted, "Moderate-Denied", "moderate"},
    // A decision link stands in for the address filter: it is signed for one
    // entry and one decision (support/moderation_link.h).
    {AddressGuard::kDecide, {kNone, kNone}, kNotPermitted, "Decide-Denied", "decide"},
}};

const GuardRow& GuardRowOf(AddressGuard guard) {
  for (const GuardRow& row : kGuards) {
    if (row.guard == guard) return row;
  }
  return kGuards.back();  // every guard has its row; the strictest stands in
}

bool PassesFilter(const std::string& filter, std::string_view address) {
  return filter.empty() || MatchFilterList(filter, address);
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
  switch (CheckFormToken(*secret, AdminFormPurpose(GuardRowOf(guard).tokenAction, ctx.bookName), token,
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

}  // namespace

StepResult RefuseOfflineBook(RequestContext& ctx, bool administrative) {
  if (!ctx.book.locked || administrative) return kGoOn;
  // Only a client that may administer the book is offered the way in.
  std::string message(kOfflineMessage);
  if (PassesFilter(ctx.program.adminFilter, ctx.clientAddress)) {
    message += Format(kAdministratorLinkFormat, ctx.scriptName, ctx.bookName);
  }
  return EndWithError(ctx, message, 0, kOffline);
}

// The ban is benign for the program (status 0), but it must be on record: a
// ban that could not be logged says so instead. A ban that will end says
// when.
StepResult RefuseBlockedClient(RequestContext& ctx) {
  if (ctx.blockListPath.empty()) return kGoOn;
  const BanClock clock{CurrentTime(), ctx.program.banDays};
  const BlockListAnswer answer = IsListed(ctx.clientAddress, ctx.blockListPath,
                                          ctx.program.wildcardIPBlock,
                                          ctx.program.ipBlockEnv ? &ctx.request.environment
                                                                 : nullptr,
                                          clock);
  if (answer.damaged) LogDamagedList(ctx, ctx.blockListPath);
  if (!answer.listed) return kGoOn;
  const bool logged = LogRequestEvent(ctx, kBannedEvent, ctx.userAgent);
  if (!logged) return EndWithError(ctx, kBanNotLoggedMessage, 0, kForbidden);
  std::string message = Format(kBannedFormat, ctx.clientAddress);
  if (answer.banEnds) {
    message += Format(kBanEndsFormat, FormatTime(kBanEndsDateFormat, *answer.banEnds),
                      FormatTime(kBanEndsTimeFormat, *answer.banEnds));
  }
  return EndWithError(ctx, message, 0, kForbidden);
}

// "*" allows every site, and a request that names no host is never refused
// for it. The host is the client's text, so the page shows it escaped.
StepResult RefuseOtherSite(RequestContext& ctx) {
  const std::string& host = ctx.book.host;
  if (host.empty() || ctx.httpHost.empty() || host == kAnyHost ||
      EqualsNoCase(host, ctx.httpHost)) {
    return kGoOn;
  }
  return RefuseClient(ctx, kWrongHostEvent, ctx.httpHost,
                      Format(kWrongHostFormat, ctx.bookSection, HtmlEscape(ctx.httpHost)), 1,
                      kNotFound);
}

StepResult CheckAddress(RequestContext& ctx, AddressGuard guard) {
  const GuardRow& row = GuardRowOf(guard);
  for (FilterSetting filter : row.filters) {
    if (filter == nullptr || PassesFilter(ctx.program.*filter, ctx.clientAddress)) continue;
    return RefuseClient(ctx, row.eventName, ctx.userAgent,
                        Format(row.messageFormat, ctx.clientAddress), 1,
                        row.guard == AddressGuard::kCreateBook ? kNotFound : kForbidden);
  }
  return kGoOn;
}

// Once the address and the host are the administration's, so is the
// answer: no cache keeps it, and its error pages lead back to the
// administration page.
StepResult PassGuard(RequestContext& ctx, AddressGuard guard) {
  if (StepResult end = CheckAddress(ctx, guard)) return end;
  if (StepResult end = RefuseOtherHost(ctx)) return end;
  ctx.administration = true;
  ctx.headers.noStore = true;
  return RefuseForeignChange(ctx, guard);
}

}  // namespace vellumo
