// Start-up: the fixed sequence that runs before anything request-specific.
// It derives every path from the executable's own location, parses the query,
// tells a console start from a web request, insists on a client address,
// answers `help` and settles the book. Its error pages follow the built-in
// defaults, because no settings are read yet. Then the settings, the client
// behind a trusted proxy and the book's record count.
#include "driver/startup.h"

#include <array>
#include <optional>
#include <string_view>

#include "cgi/query.h"
#include "access/list_files.h"
#include "access/proxy_headers.h"
#include "driver/console_banner.h"
#include "platform/files.h"
#include "render/page.h"
#include "settings/ini.h"
#include "settings/settings.h"
#include "store/book_store.h"
#include "store/records.h"
#include "support/event_log.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kSettingsFileName = "Vellumo.ini";
constexpr std::string_view kBlockListFileName = "Vellumo-ipblock.txt";
constexpr std::string_view kKeywordFileName = "Vellumo-keywords.txt";

// A web server sets at least one of these; a start without any of them came
// from a console.
constexpr std::array<std::string_view, 3> kWebServerVariables = {
    "REQUEST_URI", "REQUEST_METHOD", "HTTP_HOST"};

constexpr std::string_view kNoClientAddressMessage =
    "Failed to get your IP address!<br>\t\t\t\t\tYour access rights cannot be checked<br>";
constexpr std::string_view kNoBookNameMessage = "You must specify a book to access as &book=name";
constexpr std::string_view kInvalidBookNameMessage =
    "Valid book names can only contain A..Z and 0..9";
constexpr std::string_view kNoBookNameEvent = "NEW: No Book Name";
constexpr std::string_view kInvalidBookNameEvent = "NEW: Invalid Book Name";
constexpr std::string_view kOddSizeFormat =
    "Error: Odd record size for %i records - Old DB May require converting";
constexpr std::string_view kConvertedMessage = "Converted old datafile - reload and retry";
constexpr std::string_view kTornEvent = "Torn-Record-Set-Aside";
// "Reload and retry": the book is there again a moment later.
constexpr HttpAnswer kReloadNow{503, 1};


// A long program directory joined with a long book name could pass the path
// limit. Such a path is refused rather than cut, because a cut path would
// name some other file.
StepResult RefuseLongPath(RequestContext& ctx) {
  constexpr std::string_view kFormat =
      "Error: A file path of this guestbook would be longer than %i characters";
  return EndWithError(ctx, Format(kFormat, static_cast<int>(kMaxPath)), 1, kBadRequest);
}

// No book, and with it no log of its own, is known yet: the refusal goes to
// the default book's log beside the program. The settings are not read yet,
// so that book's LogFile setting does not apply here.
void LogBookNameRefusal(RequestContext& ctx, std::string_view eventName) {
  LogEvent(DefaultLogPath(ctx), ctx.clientAddress, eventName.substr(0, kMaxLine), "");
}

// The path is the only argument the program looks at; printed without a
// header because nothing of the request has been examined yet.
StepResult CheckExecutablePath(RequestContext& ctx, std::string_view executablePath) {
  if (executablePath.size() <= kMaxPath) return kGoOn;
  ctx.out.Emit("Error: Passed path or argument is too long\n");
  return 0;
}

StepResult DeriveProgramPaths(RequestContext& ctx, std::string_view executablePath) {
  ctx.programDirectory = WithTrailingSeparator(DirectoryOf(executablePath));
  ctx.tempDirectory = ctx.programDirectory;
  const std::string& dir = ctx.programDirectory;
  bool fits = JoinWithin(ctx.blockListPath, kMaxPath, {dir, kBlockListFileName}) &&
              JoinWithin(ctx.keywordPath, kMaxPath, {dir, kKeywordFileName}) &&
              JoinWithin(ctx.settingsPath, kMaxPath, {dir, kSettingsFileName});
  return fits ? kGoOn : RefuseLongPath(ctx);
}

StepResult AnswerConsoleStart(RequestContext& ctx) {
  for (std::string_view name : kWebServerVariables) {
    if (ctx.request.Env(name)) return kGoOn;
  }
  ShowConsoleBanner(ctx.out, BannerLines, kProductWebsite);
  return 0;
}

StepResult RequireClientAddress(RequestContext& ctx) {
  ctx.clientAddress = ctx.request.EnvText("REMOTE_ADDR");
  if (!ctx.clientAddress.empty()) return kGoOn;
  return EndWithError(ctx, kNoClientAddressMessage, 1, kBadRequest);
}

// The section that holds the program-wide settings: a book of that name
// would write its own keys over them.
constexpr std::string_view kConfigSectionName = "Config";

// A book's name is letters and digits, at least one of them, and never the
// name of the program-wide section (in any case).
bool IsBookName(std::string_view name) {
  if (name.empty() || EqualsNoCase(name, kConfigSectionName)) return false;
  for (char c : name) {
    if (!IsAlnumAscii(c)) return false;
  }
  return true;
}

// The book's name must be letters and digits once decoded, because it names
// files and a settings section. The decoded name is the book's one name: it
// picks the data file, names the settings section and goes into every link
// and log line, so that no other spelling of it ("Famil%79", "Family%")
// reaches the book's files while reading some other section's settings.
StepResult IdentifyBook(RequestContext& ctx) {
  if (!ctx.request.Has("book")) return kGoOn;
  std::optional<std::string_view> value = ctx.request.Parameter("book");
  if (!value || value->empty()) {
    LogBookNameRefusal(ctx, kNoBookNameEvent);
    return EndWithError(ctx, kNoBookNameMessage, 1, kBadRequest);
  }
  std::string decoded(value->substr(0, kMaxBookName));
  PercentDecode(decoded, true, ' ');
  if (!IsBookName(decoded)) {
    LogBookNameRefusal(ctx, kInvalidBookNameEvent);
    return EndWithError(ctx, kInvalidBookNameMessage, 1, kBadRequest);
  }
  ctx.bookName = decoded;
  ctx.bookSection = decoded;
  return kGoOn;
}

StepResult DeriveBookPaths(RequestContext& ctx) {
  const std::string& dir = ctx.programDirectory;
  bool fits = JoinWithin(ctx.logPath, kMaxPath, {dir, ctx.bookName, ".csv"}) &&
              JoinWithin(ctx.dataPath, kMaxPath, {dir, ctx.bookName, ".dat"}) &&
              JoinWithin(ctx.cssHref, kMaxPath, {"/css/", ctx.bookName, ".css"});
  return fits ? kGoOn : RefuseLongPath(ctx);
}

// A name that no book has yet is any text a client cares to send: its
// events (a refused address, a refused creation) go to the default book's
// log, so that requests for made-up books never leave a log file for each
// name behind. A book whose section names its own data file is one the
// administrator set up, and keeps its own log.
void LogUnknownBookToDefaultLog(RequestContext& ctx) {
  if (ctx.dataFileNamed || FileExists(ctx.dataPath)) return;
  ctx.logPath = DefaultLogPath(ctx);
}

// A book with its spam filter on needs a keyword list to check posts
// against; a missing one starts with the default words. A file that cannot
// be created is not reported: posts are then checked against no keywords.
void CreateMissingKeywordFile(const RequestContext& ctx) {
  if (!ctx.book.spamFilter || ctx.keywordPath.empty() || FileExists(ctx.keywordPath)) return;
  SaveTextFile(ctx.keywordPath, kDefaultKeywordList, true);
}

// An absent variable reads as the empty text.
void ReadEnvironment(RequestContext& ctx) {
  ctx.scriptName = ctx.request.EnvText("SCRIPT_NAME");
  ctx.userAgent = ctx.request.EnvText("HTTP_USER_AGENT");
  ctx.queryString = ctx.request.EnvText("QUERY_STRING");
  ctx.httpHost = ctx.request.EnvText("HTTP_HOST");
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

StepResult StartUp(RequestContext& ctx, std::string_view executablePath) {
  if (StepResult end = CheckExecutablePath(ctx, executablePath)) return end;
  if (StepResult end = DeriveProgramPaths(ctx, executablePath)) return end;
  if (StepResult end = AnswerConsoleStart(ctx)) return end;
  return RequireClientAddress(ctx);
}

StepResult SettleBook(RequestContext& ctx) {
  if (StepResult end = IdentifyBook(ctx)) return end;
  return DeriveBookPaths(ctx);
}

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

void CompleteStartUp(RequestContext& ctx) {
  CreateMissingKeywordFile(ctx);
  ReadEnvironment(ctx);
}

void ReadRequestOptions(RequestContext& ctx) {
  if (ctx.program.useGeoIP) {
    ctx.countryCode = ctx.request.EnvText("GEOIP_COUNTRY_CODE");
    ctx.countryName = ctx.request.EnvText("GEOIP_COUNTRY_NAME");
  }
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
