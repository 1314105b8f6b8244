#include "support/mail_alert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/command.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "support/product.h"
#include "text/line_reader.h"
#include "support/event_log.h"
#include "support/random.h"
#include "text/format.h"
#include "text/text.h"
#include "text/wildcard.h"

namespace vellumo {
namespace {

constexpr std::string_view kMailBodyVariable = "$mailbody";
constexpr std::string_view kDefaultText = "Vellumo alert: $date at $time";
constexpr std::string_view kUnknownCountryCode = "--";
constexpr std::string_view kUnknownCountryName = "Unknown";
constexpr std::string_view kBodyLineEnd = "\r\n";
constexpr int kTemplateLineLength = static_cast<int>(kMaxLine);
constexpr int kRandomDigits = 6;
constexpr int kDigitsMode = 3;

std::string_view OrIfEmpty(std::string_view value, std::string_view standIn) {
  return value.empty() ? standIn : value;
}

struct Variable {
  std::string_view name;
  std::string (*value)(const AlertVariables& values);
};

// The order is what makes "$default" work and lets a name holding "$ip" show
// the client address: every step sees what the steps before it put in.
constexpr std::array<Variable, 16> kVariables = {{
    {"$default", [](const AlertVariables&) { return std::string(kDefaultText); }},
    {"$bookname", [](const AlertVariables& v) { return std::string(v.bookTitle); }},
    {"$exename", [](const AlertVariables&) { return std::string(kProductName); }},
    {"$date", [](const AlertVariables& v) { return FormatTime("d/m/Y", v.entryTime); }},
    {"$fulldate", [](const AlertVariables& v) { return FormatTime("l jS F Y", v.entryTime); }},
    {"$time", [](const AlertVariables& v) { return FormatTime("H:i:s", v.entryTime); }},
    {"$action", [](const AlertVariables& v) { return std::string(v.eventText); }},
    {"$name", [](const AlertVariables& v) { return std::string(v.name); }},
    {"$website", [](const AlertVariables& v) { return std::string(v.website); }},
    {"$link", [](const AlertVariables& v) { return std::string(v.link); }},
    {"$ip", [](const AlertVariables& v) { return std::string(v.clientAddress); }},
    {"$geo_code",
     [](const AlertVariables& v) { return std::string(OrIfEmpty(v.countryCode, kUnknownCountryCode)); }},
    {"$geo_country",
     [](const AlertVariables& v) { return std::string(OrIfEmpty(v.countryName, kUnknownCountryName)); }},
    {"$geo_name",
     [](const AlertVariables& v) { return std::string(OrIfEmpty(v.countryName, kUnknownCountryName)); }},
    {"$approve", [](const AlertVariables& v) { return std::string(v.approveLink); }},
    {"$reject", [](const AlertVariables& v) { return std::string(v.rejectLink); }},
}};

// The decision links of a held entry close a body whose template has no
// place for them, so that every template carries them.
constexpr std::string_view kDecisionVariables[] = {"$approve", "$reject"};
constexpr std::string_view kDecisionLinesFormat = "Approve: %s\r\nReject: %s\r\n";

void CutAt(std::string& text, std::size_t limit) {
  if (text.size() > limit) text.resize(limit);
}

// Every value as the command line may hold it: without a character that
// /bin/sh would act on. That goes for the book's title too, which the setup
// page sets: whoever may change a book's setup must not thereby run commands
// on the server. The strings live here so that the variables can point into
// them.
struct PlainValues {
  std::string name;
  std::string clientAddress;
  std::string countryCode;
  std::string countryName;
  std::string title;
  std::string eventText;
  std::string website;

  explicit PlainValues(const NewEntryAlert& alert)
      : name(WithoutShellSpecials(alert.keptName)),
        clientAddress(WithoutShellSpecials(alert.clientAddress)),
        countryCode(WithoutShellSpecials(alert.countryCode)),
        countryName(WithoutShellSpecials(alert.countryName)),
        title(WithoutShellSpecials(alert.title)),
        eventText(WithoutShellSpecials(alert.eventText)),
        website(WithoutShellSpecials(kProductWebsite)) {}
};

// In the command line "$link" stands for nothing: a link is no shell's
// business. Neither are the decision links.
AlertVariables CommandLineVariables(const NewEntryAlert& alert, const PlainValues& plain) {
  return AlertVariables{alert.entryTime, plain.clientAddress, plain.title, plain.eventText,
                        plain.name,      std::string_view(),  plain.website, plain.countryCode,
                        plain.countryName, std::string_view(), std::string_view()};
}

AlertVariables BodyVariables(const NewEntryAlert& alert) {
  return AlertVariables{alert.entryTime, alert.clientAddress, alert.title, alert.eventText,
                        alert.keptName,  alert.link,          kProductWebsite, alert.countryCode,
                        alert.countryName, alert.approveLink, alert.rejectLink};
}

bool HoldsDecisionVariable(std::string_view line) {
  for (std::string_view name : kDecisionVariables) {
    if (line.find(name) != std::string_view::npos) return true;
  }
  return false;
}

void PurgeForAlert(const NewEntryAlert& alert) {
  const std::string searchPattern = Format("%s%s-*.tmp", alert.tempDirectory, kTempFilePrefix);
  const std::string keepPattern =
      Format("%s-%s*.tmp", kTempFilePrefix, FormatTime("Ymd-", alert.entryTime));
  const long purged = PurgeOldTempFiles(searchPattern, keepPattern);
  if (alert.debug) {
    LogEvent(alert.logPath, alert.clientAddress, "Purge",
             Format("Purged %li files using %s%s", purged, alert.tempDirectory, kTempFilePrefix));
  }
}

// Reads until a read has met the end of the template, so a template whose
// last line ends with a line break gives the body one more, empty, line. A
// read error ends the loop as well: it would never meet the end. So does a
// line that runs on without an end: the body ends before it, with what the
// template held up to there.
// Returns whether a line of the template asked for a decision link.
bool WriteMailBody(std::FILE* templateFile, std::FILE* body, const AlertVariables& values) {
  std::string line;
  bool decisionAsked = false;
  do {
    if (fgetstr(line, kTemplateLineLength, templateFile, 0, true) == kRunawayLine) break;
    decisionAsked = decisionAsked || HoldsDecisionVariable(line);
    ExpandVariables(line, values, kMaxExpandedLine);
    line += kBodyLineEnd;
    std::fwrite(line.data(), 1, line.size(), body);
  } while (!std::feof(templateFile) && !std::ferror(templateFile));
  return decisionAsked;
}

// Writes the body file for the command line and puts its path in place of
// "$mailbody". Leaves the command line as it was when the template is
// missing, when the command line does not ask for a body, or when no path
// fits; a template or body file that cannot be opened leaves the path in the
// command line with no file behind it.
void PrepareMailBody(const NewEntryAlert& alert, std::string& commandLine) {
  if (!FileExists(alert.smtpTemplate)) {
    LogEvent(alert.logPath, alert.clientAddress, "Not-Found-Error", alert.smtpTemplate);
    return;
  }
  if (commandLine.find(kMailBodyVariable) == std::string::npos) return;
  const std::string bodyPath = MakeTempFileName(alert.tempDirectory, alert.entryTime);
  if (bodyPath.empty()) return;
  ReplaceFirst(commandLine, kMailBodyVariable, bodyPath);
  CutAt(commandLine, kMaxCommandLine);
  if (alert.purgeTempFiles) PurgeForAlert(alert);
  FileHandle templateFile = OpenFileForReading(alert.smtpTemplate);
  if (!templateFile) return;
  FileHandle body(std::fopen(bodyPath.c_str(), "wb"));
  if (!body) return;
  const bool decisionAsked =
      WriteMailBody(templateFile.get(), body.get(), BodyVariables(alert));
  std::string ending;
  if (alert.approveLink.empty()) {
    if (!alert.noLinksNote.empty()) ending = alert.noLinksNote + std::string(kBodyLineEnd);
  } else if (!decisionAsked) {
    ending = Format(kDecisionLinesFormat, alert.approveLink, alert.rejectLink);
  }
  std::fwrite(ending.data(), 1, ending.size(), body.get());
}

bool LevelRunsCommand(const NewEntryAlert& alert) {
  return alert.smtpAlertLevel == 2 || (alert.smtpAlertLevel == 1 && alert.emailGiven);
}

std::string_view BeforeLastDot(std::string_view text) {
  return text.substr(0, text.rfind('.'));
}

}  // namespace

void ExpandVariables(std::string& text, const AlertVariables& values, std::size_t limit) {
  // Like the fixed buffers these texts are kept in, the text holds at most
  // limit characters: a value that would push it further loses its end and
  // whatever followed it. Nothing is ever written past the limit.
  CutAt(text, limit);
  for (const Variable& variable : kVariables) {
    if (text.find(variable.name) == std::string::npos) continue;
    ReplaceFirst(text, variable.name, variable.value(values));
    CutAt(text, limit);
  }
}

// A path that would pass kMaxPath gives no body file at all rather than a cut
// one: a cut path names another file, maybe the folder itself or a name that
// every alert would overwrite and no purge would find.
std::string MakeTempFileName(const std::string& folder, TimeValue entryTime) {
  RandomSource random;
  const std::string name = Format("%s-%s%s%s.tmp", kTempFilePrefix, FormatTime("Ymd-", entryTime),
                                  FormatTime("His-", entryTime),
                                  RandomString(random, kRandomDigits, kDigitsMode, true));
  std::string path;
  if (!JoinWithin(path, kMaxPath, {WithTrailingSeparator(folder), name})) return std::string();
  return path;
}

long PurgeOldTempFiles(const std::string& searchPattern, const std::string& keepPattern) {
  if (searchPattern.empty() || keepPattern.empty() || keepPattern.size() > kMaxPath) return 0;
  const std::size_t slash = searchPattern.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : searchPattern.substr(0, slash + 1);
  const std::string_view namePattern = FileNameOf(searchPattern);
  const std::string_view keptName = FileNameOf(keepPattern);
  std::vector<std::string> names;
  if (!ListDirectory(folder, names)) return 0;
  long count = 0;
  for (const std::string& name : names) {
    if (!MatchWildcardNoCase(namePattern, name) || MatchesKeptName(name, keptName)) continue;
    DeleteFile(folder + name);
    ++count;
  }
  return count;
}

std::vector<std::string> AlertBodyFiles(const std::string& folder) {
  const std::string pattern = Format("%s-*.tmp", kTempFilePrefix);
  std::vector<std::string> names;
  std::vector<std::string> paths;
  if (!ListDirectory(folder, names)) return paths;
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (MatchWildcardNoCase(pattern, name)) paths.push_back(folder + name);
  }
  return paths;
}

bool MatchesKeptName(std::string_view name, std::string_view pattern) {
  if (name.size() < pattern.size()) return false;
  const std::string_view stem = BeforeLastDot(name);
  std::size_t at = 0;
  for (char c : BeforeLastDot(pattern)) {
    if (c == '*') return true;
    if (c == '.') continue;
    if (at >= stem.size() || (c != '?' && c != stem[at])) return false;
    ++at;
  }
  return true;
}

std::string MailLinkBase(std::string_view siteAddress, std::string_view scriptName) {
  const std::string_view site = TrimRight(Trim(siteAddress), "/");
  if (site.empty()) return std::string();
  return std::string(site) + std::string(scriptName);
}

void SendNewEntryAlert(const NewEntryAlert& alert) {
  if (alert.smtpAlertLevel <= 0) return;
  std::string commandLine = alert.smtpApplication + " " + alert.smtpCommand;
  const PlainValues plain(alert);
  ExpandVariables(commandLine, CommandLineVariables(alert, plain), kMaxCommandLine);
  if (!alert.smtpTemplate.empty()) PrepareMailBody(alert, commandLine);
  if (!LevelRunsCommand(alert)) return;
  // The mail program's own success is not known here: it may queue the mail,
  // and its exit status says nothing about delivery.
  RunCommandLine(commandLine);
  ReplaceChar(commandLine, '"', '\'');
  LogEvent(alert.logPath, alert.clientAddress, "SMTP-Sent", commandLine);
}

}  // namespace vellumo
