#pragma once
// Mail alerts. The program sends no mail itself: for a new entry it runs the
// mail program the administrator names (`SMTPApplication` and `SMTPCommand`)
// through /bin/sh, with the entry's facts filled into the command line, and,
// when the command line asks for "$mailbody", a body file written from the
// template `SMTPTemplate` with the same facts filled in. Body files are left
// in the temporary folder for the mail program and purged on a later day.
//
// The command line is a shell's input; the body file is only read. So values
// that come from the request or the environment (the name, the client
// address, the country code and name) enter the command line with every
// character special to /bin/sh removed, and the body file as given.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/time_format.h"
#include "text/limits.h"

namespace vellumo {

constexpr std::size_t kMaxCommandLine = 2047;
constexpr std::size_t kMaxExpandedLine = 1024;  // a template line once its variables are filled in

constexpr std::string_view kTempFilePrefix = "Vellumo";

// Everything an alert needs, copied out of the request and its settings.
struct NewEntryAlert {
  // The request.
  std::string clientAddress;
  std::string bookName;
  std::string logPath;
  std::string tempDirectory;  // empty (the current folder) or ending in '/'
  std::string countryCode;    // empty when unknown
  std::string countryName;
  // The settings in force for the book.
  std::string smtpApplication;
  std::string smtpCommand;
  std::string smtpTemplate;
  bool purgeTempFiles = true;
  bool debug = false;
  int smtpAlertLevel = 0;
  std::string title;
  // The new entry.
  TimeValue entryTime = 0;
  std::string keptName;
  std::string eventText;
  bool emailGiven = false;  // the form's e-mail field was present and not empty
  // The address "$link" stands for: the new entry's, or for a held entry
  // the list of held entries. Empty when the site's address is not set
  // (MailLinkBase).
  std::string link;
  // A held entry's signed links that approve and reject it ("$approve",
  // "$reject"), and, when it has none, the line that ends its body instead
  // and says why. Empty for an entry in the book.
  std::string approveLink;
  std::string rejectLink;
  std::string noLinksNote;
};

// Where every link in mail starts: the site's own address (SiteAddress, a
// final '/' left out) followed by the script's path. Empty when the address
// is not set: a mail is opened later and elsewhere, by the administrator or
// a mail scanner, so its links never take the host a client's request
// named, which anyone can set to a site of their own.
std::string MailLinkBase(std::string_view siteAddress, std::string_view scriptName);

// Prepares and, as `SMTPAlertLevel` asks, runs the alert for a new entry:
// level 1 runs the mail program only when the poster gave an e-mail address,
// level 2 always; level 3 and above prepare the command line and the body
// file but run nothing; 0 and below do nothing at all. Every failure is
// written to the book's log at most; none is reported to the caller, and
// nothing reaches the visitor's page.
void SendNewEntryAlert(const NewEntryAlert& alert);

// The values the variables stand for.
struct AlertVariables {
  TimeValue entryTime = 0;
  std::string_view clientAddress;
  std::string_view bookTitle;
  std::string_view eventText;
  std::string_view name;
  std::string_view link;
  std::string_view website;
  std::string_view countryCode;  // "--" stands in when it is empty
  std::string_view countryName;  // "Unknown" stands in when it is empty
  std::string_view approveLink;
  std::string_view rejectLink;
};

// Replaces, in this order and each at its first occurrence only, "$default",
// "$bookname", "$exename", "$date", "$fulldate", "$time", "$action", "$name",
// "$website", "$link", "$ip", "$geo_code", "$geo_country", "$geo_name",
// "$approve" and "$reject" (exact names, case included). A value may bring in a variable replaced by
// a later step: "$default" brings "$date" and "$time". The text never holds
// more than limit characters: what a replacement pushes past it is cut off.
void ExpandVariables(std::string& text, const AlertVariables& values, std::size_t limit);

// The path of a new body file: the folder, then "Vellumo-", the entry's date
// and time as "Ymd-His-", six random digits and ".tmp". Empty when that path
// would pass kMaxPath characters.
std::string MakeTempFileName(const std::string& folder, TimeValue entryTime);

// Deletes the files of the search pattern's folder whose names match its
// file-name part (wildcards, letter case ignored) and do not match the keep
// pattern's file-name part (MatchesKeptName). Returns how many deletions it
// tried: a file that could not be deleted counts too. 0 when either pattern
// is empty or the keep pattern passes kMaxPath characters.
long PurgeOldTempFiles(const std::string& searchPattern, const std::string& keepPattern);

// The paths of the body files in the folder (empty: the current one): the
// files that the purge takes for body files, "Vellumo-*.tmp" with letter
// case ignored.
std::vector<std::string> AlertBodyFiles(const std::string& folder);

// Whether a body file is one to keep. The name must be at least as long as
// the pattern; of the parts before their last '.', the pattern's characters
// up to its first '*' (a '.' among them skipped) must equal the name's one by
// one, letter case included, '?' standing for any one character. A pattern
// without '*' asks only that the name begin so. The extensions are not
// compared.
bool MatchesKeptName(std::string_view name, std::string_view pattern);

}  // namespace vellumo
