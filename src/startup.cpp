// Start-up: the fixed sequence that runs before anything request-specific.
// It derives every path from the executable's own location, parses the query,
// tells a console start from a web request, insists on a client address,
// answers `help` and settles the book. Its error pages follow the built-in
// defaults, because no settings are read yet.
#include <array>
#include <optional>
#include <string_view>

#include "cgi/query.h"
#include "console_banner.h"
#include "render/page.h"
#include "request.h"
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
  ctx.eventName = std::string(eventName.substr(0, kMaxLine));
  LogEvent(DefaultLogPath(ctx), ctx.clientAddress, ctx.eventName, "");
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

// Answered before the book is examined and before the settings are read, so
// a bad book name never hides the help and built-in defaults govern it.
StepResult AnswerHelp(RequestContext& ctx) {
  if (!ctx.request.Has("help")) return kGoOn;
  ShowHelpPage(ctx.out, BannerLines, kProductWebsite);
  return 0;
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

}  // namespace

StepResult StartUp(RequestContext& ctx, std::string_view executablePath) {
  if (StepResult end = CheckExecutablePath(ctx, executablePath)) return end;
  if (StepResult end = DeriveProgramPaths(ctx, executablePath)) return end;
  if (StepResult end = AnswerConsoleStart(ctx)) return end;
  if (StepResult end = RequireClientAddress(ctx)) return end;
  if (StepResult end = AnswerHelp(ctx)) return end;
  if (StepResult end = IdentifyBook(ctx)) return end;
  return DeriveBookPaths(ctx);
}

}  // namespace vellumo
