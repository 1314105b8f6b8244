// One run, in order: start-up fills the request context, then (with later
// work) routing completes it and one action answers it. Each step either lets
// the run go on or ends it with an exit status, which goes back up to main;
// nothing below calls exit.
#include "request.h"

#include <array>
#include <optional>
#include <string_view>

#include "cgi/query.h"
#include "console_banner.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "render/page.h"
#include "settings/settings.h"
#include "support/event_log.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Nothing: the run goes on. A value: the run ends with that exit status.
using StepResult = std::optional<int>;
constexpr StepResult kGoOn = std::nullopt;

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

// Shows the error page with the message and ends the run with status. Until
// the settings are read it follows the built-in defaults.
StepResult Refuse(RequestContext& ctx, std::string_view message, int status) {
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  PrintErrorPage(ctx.messageText, ctx.cssHref, ctx.rawCgi, 200, true);
  return status;
}

// A long program directory joined with a long book name could pass the path
// limit. Such a path is refused rather than cut, because a cut path would
// name some other file.
StepResult RefuseLongPath(RequestContext& ctx) {
  constexpr std::string_view kFormat =
      "Error: A file path of this guestbook would be longer than %i characters";
  return Refuse(ctx, Format(kFormat, static_cast<int>(kMaxPath)), 1);
}

// No book, and with it no log of its own, is known yet: the refusal goes to
// the default book's log beside the program. The settings are not read yet,
// so that book's LogFile setting does not apply here.
void LogBookNameRefusal(RequestContext& ctx, std::string_view eventName) {
  ctx.eventName = std::string(eventName.substr(0, kMaxLine));
  const std::string logPath = ctx.programDirectory + std::string(kProductName) + ".csv";
  LogEvent(logPath, ctx.clientAddress, ctx.eventName, "");
}

// The path is the only argument the program looks at; printed without a
// header because nothing of the request has been examined yet.
StepResult CheckExecutablePath(std::string_view executablePath) {
  if (executablePath.size() <= kMaxPath) return kGoOn;
  Emit("Error: Passed path or argument is too long\n");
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

StepResult AnswerConsoleStart() {
  for (std::string_view name : kWebServerVariables) {
    if (GetEnvironment(name)) return kGoOn;
  }
  ShowConsoleBanner(BannerLines, kProductWebsite);
  return 0;
}

StepResult RequireClientAddress(RequestContext& ctx) {
  ctx.clientAddress = GetEnvironment("REMOTE_ADDR").value_or("");
  if (!ctx.clientAddress.empty()) return kGoOn;
  return Refuse(ctx, kNoClientAddressMessage, 1);
}

// Answered before the book is examined and before the settings are read, so
// a bad book name never hides the help and built-in defaults govern it.
StepResult AnswerHelp() {
  if (!HasParameter("help")) return kGoOn;
  ShowHelpPage(BannerLines, kProductWebsite);
  return 0;
}

bool IsBookName(std::string_view name) {
  for (char c : name) {
    if (!IsAlnumAscii(c)) return false;
  }
  return true;
}

// The book's name must be letters and digits once decoded, because it names
// files and a settings section. The section keeps the text as received.
StepResult IdentifyBook(RequestContext& ctx) {
  if (!HasParameter("book")) return kGoOn;
  std::optional<std::string_view> value = GetParameter("book");
  if (!value || value->empty()) {
    LogBookNameRefusal(ctx, kNoBookNameEvent);
    return Refuse(ctx, kNoBookNameMessage, 1);
  }
  std::string decoded(value->substr(0, kMaxBookName));
  PercentDecode(decoded, true, ' ');
  if (!IsBookName(decoded)) {
    LogBookNameRefusal(ctx, kInvalidBookNameEvent);
    return Refuse(ctx, kInvalidBookNameMessage, 1);
  }
  ctx.bookName = decoded;
  ctx.bookSection = std::string(*value);
  return kGoOn;
}

StepResult DeriveBookPaths(RequestContext& ctx) {
  const std::string& dir = ctx.programDirectory;
  bool fits = JoinWithin(ctx.logPath, kMaxPath, {dir, ctx.bookName, ".csv"}) &&
              JoinWithin(ctx.dataPath, kMaxPath, {dir, ctx.bookName, ".dat"}) &&
              JoinWithin(ctx.cssHref, kMaxPath, {"/css/", ctx.bookName, ".css"});
  return fits ? kGoOn : RefuseLongPath(ctx);
}

// Reads the settings, or creates the settings file with the program-wide
// defaults when it is missing (the request is then served with the defaults,
// and the position starts at 1). The paths the book's section names replace
// the ones start-up derived.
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
  ctx.blockListPath = loaded.blockListPath;
  ctx.logPath = loaded.logPath;
  ctx.cssHref = loaded.cssHref;
  ctx.tempDirectory = loaded.tempDirectory;
  ctx.recordCount = loaded.recordCount;
  ctx.position = loaded.position;
  ctx.rawCgi = ctx.program.rawCGI;
  SetSendHeader(ctx.program.sendHeader);
}

// Completes what start-up began, before routing decides anything.
StepResult CompleteStartUp(RequestContext& ctx) {
  LoadOrCreateSettings(ctx);
  return kGoOn;
}

// Stands where routing will decide what the request gets.
int RefuseUnservedRequest(RequestContext& ctx) {
  return Refuse(ctx, "Error: This request cannot be served yet", 0).value_or(0);
}

}  // namespace

StepResult StartUp(RequestContext& ctx, std::string_view executablePath) {
  if (StepResult end = CheckExecutablePath(executablePath)) return end;
  if (StepResult end = DeriveProgramPaths(ctx, executablePath)) return end;
  ParseQueryString();
  if (StepResult end = AnswerConsoleStart()) return end;
  if (StepResult end = RequireClientAddress(ctx)) return end;
  if (StepResult end = AnswerHelp()) return end;
  if (StepResult end = IdentifyBook(ctx)) return end;
  return DeriveBookPaths(ctx);
}

int RunRequest(int argc, char** argv) {
  RequestContext ctx;
  std::string_view executablePath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  if (StepResult end = StartUp(ctx, executablePath)) return *end;
  if (StepResult end = CompleteStartUp(ctx)) return *end;
  return RefuseUnservedRequest(ctx);
}

}  // namespace vellumo
