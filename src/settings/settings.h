#pragma once
// The program's settings: every key of "Vellumo.ini" with its default, its
// range and the order in which it is read; creating a missing settings file;
// saving a book's configuration.
//
// The `Config` section holds the program-wide settings, each book's own
// section its settings. A key that the book may override (the SMTP keys,
// AdminFilter, SetupFilter, HelpIndex, SecurePost, BlockHotmail,
// DeleteBackups) is read from `Config` and then again from the book's
// section; ProgramSettings holds the value in force for the request's book.
// A missing or empty value always leaves the default in force, so a setting
// saved as empty falls back to its default.
#include <string>
#include <string_view>

#include "platform/data_file.h"
#include "settings/ini.h"
#include "text/limits.h"

namespace vellumo {

// A book's offline switch: the administrator's to set, through Lock and
// Unlock, and nobody else's.
constexpr std::string_view kLockedKey = "Locked";

// The fixed text of the form signature when `SignatureKey` is not set.
constexpr std::string_view kDefaultSignatureKey = "Vellumo guestbook form";
// The free-mail domain that `BlockHotmail` refuses.
constexpr std::string_view kBlockHotmailDomain = "hotmail.com";

// Section `Config`, in loading order. The keys a book may override hold the
// book's value when its section sets one.
struct ProgramSettings {
  std::string adminFilter = "127.0.0.1";  // never empty: an empty value keeps the default
  std::string setupFilter;
  std::string smtpApplication;
  std::string smtpCommand;
  std::string smtpTemplate;
  std::string helpIndex;  // "none" (any case) at either level empties it
  bool purgeTempFiles = true;
  bool allowNewBooks = true;
  bool securePost = false;
  bool wildcardIPBlock = true;
  bool sendErrorHeaders = true;
  bool rawCGI = false;
  bool sendHeader = true;
  bool useGeoIP = true;
  bool ipBlockEnv = true;
  bool autoConvertDB = false;
  bool deleteBackups = false;
  bool debug = false;
  bool blockHotmail = false;
  // Seconds a post refused for a banned keyword waits for its answer, 0 to
  // 60; only a CGI run waits (a FastCGI worker would be held for others).
  int sleepDelay = 5;
  // The largest request body taken, by its CONTENT_LENGTH (1 KiB to 64 MiB);
  // a longer one is refused with 413 before it is read.
  int maxBodyBytes = kDefaultMaxBodyBytes;
  int dailyBackups = 7;  // dated copies of each data file kept, 0 to 366; 0: none
  // Days until a ban that the program put on the block list stops counting;
  // 0: never. 0 to 3650 (ten years).
  int banDays = 7;
  // The defences of the guestbook form against scripts, which never ban a
  // person: the least time in seconds between serving the form and taking
  // its post (0 to 60; 0: no wait); at most postLimit entries from one IPv4
  // address or IPv6 /64 within postWindowMinutes (0 to 1000 and 0 to 1440,
  // a day; 0 in either turns the limit off); at most maxLinks links in one
  // message (0 to 1000; 0: messages without links only).
  int minFillSeconds = 3;
  int postLimit = 3;
  int postWindowMinutes = 10;
  int maxLinks = 3;
  // How many entries one sender may have waiting for approval in a book
  // (an IPv4 address or IPv6 /64; a /56 four times, a /48 eight times as
  // many), 0 to 500; 0: no limit but the book's total of 500.
  int heldPerSender = 5;
  std::string signatureKey = std::string(kDefaultSignatureKey);
  // The site's own address ("https://guests.example.org"), against which
  // the administrator's forms are checked; empty: the server's name and the
  // host the browser asked for stand in.
  std::string siteAddress;
  // The pages that may show the program's pages in a frame, as the
  // frame-ancestors sources of a Content-Security-Policy ("'self'",
  // "https://example.org"); the answer's header lines take it only when it
  // is a clean list of sources (render/answer_headers.h).
  std::string frameAncestors = "'none'";
  // The reverse proxies (filter patterns, as in AdminFilter) whose
  // X-Forwarded-For or Forwarded header names the client; empty: none, and
  // REMOTE_ADDR is the client whatever the headers say.
  std::string trustedProxies;
};

// The book's own keys, in loading order. The path keys (DataFile,
// KeywordFile, IPBlockFile, CSSFile, LogFile) and TempPath land in the paths
// of LoadedSettings.
struct BookSettings {
  std::string title = "Vellumo Guestbook";
  std::string host = "*";  // a leading "http://" or "https://" is dropped
  bool allowLinks = true;
  bool allowHTML = false;
  bool locked = false;
  bool spamFilter = true;
  bool showAdminLink = false;
  bool showFrame = true;
  // Whether the guestbook page shows each signer's address; the
  // administration page always does.
  bool showAddresses = false;
  // Whether a new entry keeps only the signer's network (IPv4 /24, IPv6
  // /48) in place of the whole address, for owners who need no more.
  bool shortAddresses = false;
  int recordsPerPage = 10;  // 1 to 100
  int tableWidth = 600;     // 1 to 975
  int recordCount = 0;      // at least 0
  int smtpAlertLevel = 0;   // at least 0; only the setup form limits it to 2
  // Which entries wait for the administrator's approval: "off", "all" or
  // "rules" (access/hold_rules.h). The alert of a held entry follows
  // heldAlertLevel as a new entry's follows smtpAlertLevel; a held entry
  // waits at most heldDays days (1 to 3650).
  std::string moderation = "off";
  int heldAlertLevel = 0;
  int heldDays = 30;
};

// What loading needs to know about the request.
struct SettingsInputs {
  std::string settingsPath;
  std::string programDirectory;  // empty, or ending in '/'
  std::string bookName;          // the book's name as decoded
  std::string bookSection;       // the section's name: the book's decoded name
};

struct LoadedSettings {
  ProgramSettings program;
  BookSettings book;
  // By default beside the program and named after the book; replaced by the
  // book's DataFile, KeywordFile, IPBlockFile, LogFile and CSSFile keys and by
  // TempPath in `Config`.
  std::string dataPath;
  std::string keywordPath;
  std::string blockListPath;
  std::string logPath;
  std::string cssHref;
  std::string tempDirectory;  // always ends in '/' unless empty
  std::string holdWordPath;   // the hold list of a moderated book (HoldWordFile)
  bool dataFileNamed = false;  // the book's section sets a non-empty DataFile
  int recordCount = 0;
  int position = 0;
};

// Every setting and path at its default, as a request without a settings
// file is served: the position is then 1.
LoadedSettings DefaultSettings(const SettingsInputs& inputs);

// Reads `Config`, then the book's section, over the defaults. The record
// count and the position both start at the book's RecordCount.
LoadedSettings LoadSettings(const SettingsInputs& inputs);

// Writes the program-wide defaults into `Config`, in this order: AdminFilter,
// AllowNewBooks, SecurePost, WildcardIPBlock, RawCGI, BlockHotmail,
// DeleteBackups, AutoConvertDB.
bool CreateSettingsFile(const std::string& settingsPath);

// A book's whole configuration as the setup page and book creation save it.
struct SavedBookSettings {
  std::string settingsPath;
  std::string bookSection;
  std::string dataFile;
  std::string title;
  bool spamFilter = true;
  bool blockHotmail = false;
  bool allowLinks = true;
  bool allowHTML = false;
  bool allowNewBooks = true;
  std::string adminFilter;
  std::string setupFilter;
  int smtpAlertLevel = 0;
  int tableWidth = 600;
  int recordsPerPage = 10;
  std::string ipBlockFile;
  std::string keywordFile;
  std::string cssFile;
  std::string logFile;
  std::string helpIndex;
  std::string host;
  bool showAdminLink = false;
  bool showFrame = true;
  bool showAddresses = false;
  bool shortAddresses = false;
  std::string moderation = "off";
  int heldAlertLevel = 0;
  int heldDays = 30;
};

// Writes AllowNewBooks into `Config`, then into the book's section the texts
// CSSFile, DataFile, LogFile, IPBlockFile, KeywordFile, HelpIndex, Title,
// AdminFilter, SetupFilter, Host (an empty text deletes its key), the flags
// AllowLinks, AllowHTML, BlockHotmail, SpamFilter, ShowAdminLink, ShowFrame,
// ShowAddresses, ShortAddresses and the numbers SMTPAlertLevel, TableWidth,
// RecordsPerPage; then Moderation, HeldAlertLevel and HeldDays, each only
// when it differs from its default (the key goes otherwise), so that books
// that never moderate keep the sections they had. All of it lands as one change of the file, so no request
// sees half a configuration.
WriteFailure SaveBookSettings(const SavedBookSettings& settings);

// The writes SaveBookSettings makes, in its order, for a caller that adds
// its own to the same change.
std::vector<IniWrite> SavedBookWrites(const SavedBookSettings& settings);

// The host without a leading "http://" or "https://" (any case), when the
// whole value is longer than 8 characters; otherwise unchanged.
std::string HostWithoutScheme(std::string_view host);

}  // namespace vellumo
