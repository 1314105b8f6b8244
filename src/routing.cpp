// Routing's steps. Each one looks at the completed context and either lets
// the run go on or ends it with the refusal's page (and, for a refusal of
// the client, one line in the book's log).
#include "routing.h"

#include <array>
#include <string>
#include <string_view>

#include "access/address_match.h"
#include "access/list_files.h"
#include "access/proxy_headers.h"
#include "cgi/query.h"
#include "platform/files.h"
#include "render/geometry.h"
#include "render/page.h"
#include "settings/ini.h"
#include "settings/settings.h"
#include "store/book_store.h"
#include "store/records.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kNoHelpIndexEvent = "HELP: No Help Index Found";
constexpr std::string_view kNoHelpIndexFormat = "Error: Can't find online help index page \"%s\"";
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
constexpr std::string_view kOddSizeFormat =
    "Error: Odd record size for %i records - Old DB May require converting";
constexpr std::string_view kConvertedMessage = "Converted old datafile - reload and retry";
constexpr std::string_view kTornEvent = "Torn-Record-Set-Aside";
// "Reload and retry": the book is there again a moment later.
constexpr HttpAnswer kReloadNow{503, 1};

// A name that no book has yet is any text a client cares to send: its
// events (a refused address, a refused creation) go to the default book's
// log, so that requests for made-up books never leave a log file for each
// name behind. A book whose section names its own data file is one the
// administrator set up, and keeps its own log.
void LogUnknownBookToDefaultLog(RequestContext& ctx) {
  if (ctx.dataFileNamed || FileExists(ctx.dataPath)) return;
  ctx.logPath = DefaultLogPath(ctx);
}

// The name shown when the help index is missing: the part after the last
// separator of either kind, since the setting may have been written on
// another system.
std::string_view HelpIndexFileName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  return name.substr(0, kMaxPath);
}

// The administrator's help file is copied to the client as it is, with its
// content type whatever SendHeader says. A file that exists but cannot be
// read counts as missing, so the client never gets a header and no page.
StepResult AnswerHelpIndex(RequestContext& ctx) {
  if (!ctx.request.Has("helpindex")) return kGoOn;
  const std::string& path = ctx.program.helpIndex;
  if (!path.empty() && ReadableFileSize(path) >= 0) {
    PrintResponseHeader(ctx.out, ResponseKind::kHelpIndex, ctx.headers);
    ctx.out.EmitFile(path);
    ctx.out.Flush();
    return 0;
  }
  LogRequestEvent(ctx, kNoHelpIndexEvent, "");
  return EndWithError(ctx, Format(kNoHelpIndexFormat, HelpIndexFileName(path)), 0, kNotFound);
}

// A book with its spam filter on needs a keyword list to check posts
// against; a missing one starts with the default words. A file that cannot
// be created is not reported: posts are then checked against no keywords.
void CreateMissingKeywordFile(const RequestContext& ctx) {
  if (!ctx.book.spamFilter || ctx.keywordPath.empty() || FileExists(ctx.keywordPath)) return;
  SaveTextFile(ctx.keywordPath, kDefaultKeywordList, true);
}

// An absent variable reads as the empty text, except that an absent
// HTTP_HOST is told from an empty one.
void ReadEnvironment(RequestContext& ctx) {
  ctx.scriptName = ctx.request.EnvText("SCRIPT_NAME");
  ctx.userAgent = ctx.request.EnvText("HTTP_USER_AGENT");
  ctx.queryString = ctx.request.EnvText("QUERY_STRING");
  ctx.requestMethod = ctx.request.EnvText("REQUEST_METHOD");
  const std::optional<std::string_view> host = ctx.request.Env("HTTP_HOST");
  ctx.hasHttpHost = host.has_value();
  ctx.httpHost = std::string(host.value_or(""));
}

// Which setting holds a filter; a null member ends a guard's list.
using FilterSetting = std::string ProgramSettings::*;

struct GuardRow {
  AddressGuard guard;
  std::array<FilterSetting, 2> filters;  // checked in this order
  std::string_view messageFormat;        // %s: the client's address
  std::string_view eventName;
};

constexpr FilterSetting kSetup = &ProgramSettings::setupFilter;
constexpr FilterSetting kAdminOnly = &ProgramSettings::adminFilter;
constexpr FilterSetting kNone = nullptr;
constexpr std::string_view kNotPermitted = "IP address \"%s\" is not permitted to access this page";

constexpr std::array<GuardRow, 12> kGuards = {{
    {AddressGuard::kBlockFilter, {kSetup, kAdminOnly}, kNotPermitted, "BlockFilter-Edit-Denied"},
    {AddressGuard::kKeywords, {kSetup, kAdminOnly}, kNotPermitted, "Setup-Blocked"},
    {AddressGuard::kSetupPage, {kSetup, kNone},
     "IP address \"%s\" is not permitted to access the setup page", "Setup-Denied"},
    {AddressGuard::kSetupAdmin, {kAdminOnly, kNone}, kNotPermitted, "Setup-Denied"},
    {AddressGuard::kCreateBook, {kAdminOnly, kNone},
     "Not found: IP address \"%s\" is not permitted to create new files", "Create-Denied"},
    {AddressGuard::kLock, {kAdminOnly, kNone}, kNotPermitted, "Lock-Denied"},
    {AddressGuard::kAdmin, {kAdminOnly, kNone}, kNotPermitted, "Admin-Denied"},
    {AddressGuard::kExport, {kAdminOnly, kNone}, kNotPermitted, "Export-Denied"},
    {AddressGuard::kErase, {kAdminOnly, kNone}, kNotPermitted, "Erase-Denied"},
    {AddressGuard::kHoldWords, {kSetup, kAdminOnly}, kNotPermitted, "HoldWords-Edit-Denied"},
    {AddressGuard::kModerate, {kAdminOnly, kNone}, kNotPermitted, "Moderate-Denied"},
    // A decision link stands in for the address filter: it is signed for one
    // entry and one decision (support/moderation_link.h).
    {AddressGuard::kDecide, {kNone, kNone}, kNotPermitted, "Decide-Denied"},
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

// A data file whose length is not a whole number of records is looked at
// under the exclusive lock. A torn last record (a run that died while it
// appended, a full disk) is set aside and the book goes on with its whole
// records. A file of the old format is converted only when the administrator
// allows it; either way that request ends, and the next one counts the
// converted file.
StepResult SettleOddSizeDataFile(RequestContext& ctx) {
  const Settled settled = StoreOf(ctx).SettleOddSize(ctx.program.autoConvertDB);
  if (settled.status == StoreStatus::kFailed) {
    return EndWithError(ctx, settled.message, settled.exitStatus, kServerError);
  }
  if (settled.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, settled.status, "the data file could not be repaired");
  }
  switch (settled.outcome) {
    case OddSize::kOldFormat:
      return EndWithError(ctx, Format(kOddSizeFormat, ctx.book.recordCount), 0, kServerError);
    case OddSize::kConverted:
      return EndWithError(ctx, kConvertedMessage, 0, kReloadNow);
    case OddSize::kTornSetAside:
      LogRequestEvent(ctx, kTornEvent,
                      Format("%i bytes moved to %s", static_cast<long>(settled.setAsideBytes),
                             TornFilePath(ctx.dataPath)));
      break;
    case OddSize::kWhole:
      break;
  }
  ctx.recordCount = settled.count;
  return kGoOn;
}

}  // namespace

// The paths the book's section names replace the ones start-up derived.
void LoadOrCreateSettings(RequestContext& ctx) {
  SettingsInputs inputs{ctx.settingsPath, ctx.programDirectory, ctx.bookName, ctx.bookSection};
  LoadedSettings loaded;
  if (FileExists(ctx.settingsPath)) {
    loaded = LoadSettings(inputs);
  } else {
    CreateSettingsFile(ctx.settingsPath);
    loaded = DefaultSettings(inputs);
  }
  ctx.program = loaded.program;
  ctx.book = loaded.book;
  ctx.dataFileNamed = loaded.dataFileNamed;
  ctx.dataPath = loaded.dataPath;
  ctx.keywordPath = loaded.keywordPath;
  ctx.holdWordPath = loaded.holdWordPath;
  ctx.blockListPath = loaded.blockListPath;
  ctx.logPath = loaded.logPath;
  ctx.bookLogPath = loaded.logPath;
  ctx.cssHref = loaded.cssHref;
  ctx.tempDirectory = loaded.tempDirectory;
  ctx.recordCount = loaded.recordCount;
  ctx.position = loaded.position;
  ctx.headers.rawCgi = ctx.program.rawCGI;
  ctx.headers.frameAncestors =
      FrameAncestorsOf(ctx.program.frameAncestors).value_or(std::string(kNoFrameAncestors));
  ctx.headers.styleOrigin = StyleOriginOf(ctx.cssHref);
  ctx.out.sendHeader = ctx.program.sendHeader;
  LogUnknownBookToDefaultLog(ctx);
}

// The headers are read only for a request from a trusted proxy: any client
// can send them.
void TakeClientFromProxyHeaders(RequestContext& ctx) {
  const std::string& trusted = ctx.program.trustedProxies;
  if (trusted.empty()) return;
  const std::string xForwardedFor = ctx.request.EnvText("HTTP_X_FORWARDED_FOR");
  const std::string forwarded = ctx.request.EnvText("HTTP_FORWARDED");
  ctx.clientAddress =
      ClientBehindProxies(ctx.clientAddress, trusted, ProxyHeaders{xForwardedFor, forwarded});
}

StepResult CompleteStartUp(RequestContext& ctx) {
  if (StepResult end = AnswerHelpIndex(ctx)) return end;
  CreateMissingKeywordFile(ctx);
  ctx.inputCellWidth = InputCellWidth(ctx.book.tableWidth);
  ctx.textAreaColumns = TextAreaColumns(ctx.book.tableWidth);
  ReadEnvironment(ctx);
  return kGoOn;
}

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

void ReadRequestOptions(RequestContext& ctx) {
  if (ctx.program.useGeoIP) {
    ctx.countryCode = ctx.request.EnvText("GEOIP_COUNTRY_CODE");
    ctx.countryName = ctx.request.EnvText("GEOIP_COUNTRY_NAME");
  }
  if (ctx.request.Has("noframe")) ctx.book.showFrame = false;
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

// The count is always the data file's, taken under its shared lock, so it
// never sees half an append; nothing is written for it. Without a `pos`, a
// page starts at the newest entry.
StepResult BringRecordCountInLine(RequestContext& ctx) {
  const BookCount counted = StoreOf(ctx).Count();
  if (counted.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, counted.status, "the book could not be read");
  }
  ctx.recordCount = counted.count;
  if (counted.oddSize) {
    if (StepResult end = SettleOddSizeDataFile(ctx)) return end;
  }
  ctx.position = ctx.recordCount;
  return kGoOn;
}

}  // namespace vellumo
