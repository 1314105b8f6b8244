#pragma once
// Every setting of "Vellumo.ini" in one table: a row names its key, the
// section it is read from, where its value lands, its range, its field, label
// and hint on the setup form, whether the setup form saves it, and how the
// README's settings reference describes it. Loading, saving, reading the
// setup form, drawing its rows and the reference all walk this table, so a
// setting's range and wording are the same wherever it shows.
//
// A setting is added here (its member and its row) and used where it acts;
// nothing else names it.
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

#include "text/limits.h"
#include "text/translation.h"

namespace vellumo {

// The fixed text of the form signature when `SignatureKey` is not set.
constexpr std::string_view kDefaultSignatureKey = "Vellumo guestbook form";

// The members hold the settings' defaults; their keys, ranges and texts are
// their rows of kSettingTable below.
//
// Section `Config`. The keys a book may override hold the book's value when
// its section sets one.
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
  // Seconds a post refused for a banned keyword waits for its answer; only
  // a CGI run waits (a FastCGI worker would be held for others).
  int sleepDelay = 5;
  // The largest request body taken, by its CONTENT_LENGTH; a longer one is
  // refused with 413 before it is read.
  int maxBodyBytes = kDefaultMaxBodyBytes;
  int dailyBackups = 7;  // dated copies of each data file kept; 0: none
  // Days until a ban that the program put on the block list stops counting;
  // 0: never.
  int banDays = 7;
  // The defences of the guestbook form against scripts, which never ban a
  // person: the least time in seconds between serving the form and taking
  // its post (0: no wait); at most postLimit entries from one IPv4 address
  // or IPv6 /64 within postWindowMinutes (0 in either turns the limit off);
  // at most maxLinks links in one message (0: messages without links only).
  int minFillSeconds = 3;
  int postLimit = 3;
  int postWindowMinutes = 10;
  int maxLinks = 3;
  // How many entries one sender may have waiting for approval in a book
  // (an IPv4 address or IPv6 /64; a /56 four times, a /48 eight times as
  // many); 0: no limit but the book's total of 500.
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

// The book's own keys. The path keys (DataFile, KeywordFile, IPBlockFile,
// CSSFile, LogFile, HoldWordFile) and TempPath land in the paths of
// LoadedSettings.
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
  int recordsPerPage = 10;
  int tableWidth = 600;
  int recordCount = 0;
  int smtpAlertLevel = 0;
  // Which entries wait for the administrator's approval: "off", "all" or
  // "rules" (access/hold_rules.h). The alert of a held entry follows
  // heldAlertLevel as a new entry's follows smtpAlertLevel; a held entry
  // waits at most heldDays days.
  std::string moderation = "off";
  int heldAlertLevel = 0;
  int heldDays = 30;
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

// Where a row's key is read: `Config` only, `Config` and then the book's
// section over it, or the book's section only.
enum class SettingSection { kConfig, kEither, kBook };

enum class SettingKind { kFlag, kNumber, kText };

// What a text must be, on loading and on the setup form.
enum class TextRule {
  kPlain,
  kHost,          // loses a leading "http://" or "https://"
  kFilter,        // address patterns only (setup form)
  kStyleSheet,    // an address a page may link as its style sheet (setup form)
  kNoneEmpties,   // "none" (any case) reads as the empty text
  kFolder,        // ends in '/' unless empty
};

// Whether the setup form's save writes the key: never, always, or only when
// the value is not the default (the key goes otherwise, so a book that never
// uses the setting keeps the section it had). A `Config` row is saved into
// `Config`, every other row into the book's section.
enum class SettingSave { kNever, kAlways, kUnlessDefault };

// Where a row's value lives in the loaded settings, to change it and to read it.
template <class T>
struct SettingMember {
  T& (*at)(LoadedSettings&) = nullptr;
  const T& (*of)(const LoadedSettings&) = nullptr;
};

template <class C, class T>
T MemberTypeOf(T C::*);

// A row names its value's member: InProgram<&ProgramSettings::debug>(),
// InBook<&BookSettings::title>() or InPaths<&LoadedSettings::dataPath>().
template <auto Member>
constexpr auto InProgram() {
  using T = decltype(MemberTypeOf(Member));
  return SettingMember<T>{[](LoadedSettings& s) -> T& { return s.program.*Member; },
                          [](const LoadedSettings& s) -> const T& { return s.program.*Member; }};
}
template <auto Member>
constexpr auto InBook() {
  using T = decltype(MemberTypeOf(Member));
  return SettingMember<T>{[](LoadedSettings& s) -> T& { return s.book.*Member; },
                          [](const LoadedSettings& s) -> const T& { return s.book.*Member; }};
}
template <auto Member>
constexpr auto InPaths() {
  using T = decltype(MemberTypeOf(Member));
  return SettingMember<T>{[](LoadedSettings& s) -> T& { return s.*Member; },
                          [](const LoadedSettings& s) -> const T& { return s.*Member; }};
}

// One choice of a setting drawn as a list on the setup form: the value saved
// and the text the list shows.
struct SettingChoice {
  std::string_view value;
  std::string_view text;
};

struct SettingChoices {
  const SettingChoice* first = nullptr;
  std::size_t count = 0;
  constexpr const SettingChoice* begin() const { return first; }
  constexpr const SettingChoice* end() const { return first + count; }
  constexpr bool empty() const { return count == 0; }
};

constexpr int kNoUpperLimit = std::numeric_limits<int>::max();

// A row is written as FlagRow, NumberRow or TextRow (below), followed by what
// more it has: OnForm, Choosing, Saved, and the README's texts.
struct SettingRow {
  std::string_view key;
  SettingSection section = SettingSection::kBook;
  SettingKind kind = SettingKind::kFlag;
  SettingMember<bool> flag;
  SettingMember<int> number;
  SettingMember<std::string> text;
  int low = 0;  // a number's range; a value outside it is taken as the nearer end
  int high = 0;
  TextRule rule = TextRule::kPlain;
  // The setup form: the field's name (empty: not on the form), its label
  // and the line under it on what it does; a number's hint may hold its
  // range as "%i to %i". Both are shown through the page's language.
  std::string_view field;
  std::string_view label;
  std::string_view hint;
  // A setting chosen from a list: its choices, and the one a stored value
  // that is none of them stands for.
  SettingChoices choices;
  std::string_view otherChoice;
  SettingSave save = SettingSave::kNever;
  // The README's reference: what the setting does, and the default, the
  // values taken and where it is set when these say more than the row's
  // own kind, default, range and field.
  std::string_view about;
  std::string_view defaultShown;
  std::string_view accepts;
  std::string_view setBy;

  constexpr SettingRow OnForm(std::string_view name, std::string_view shownLabel,
                              std::string_view shownHint) const {
    SettingRow row = *this;
    row.field = name;
    row.label = shownLabel;
    row.hint = shownHint;
    return row;
  }
  template <std::size_t N>
  constexpr SettingRow Choosing(const std::array<SettingChoice, N>& list,
                                std::string_view other = {}) const {
    SettingRow row = *this;
    row.choices = {list.data(), N};
    row.otherChoice = other;
    return row;
  }
  constexpr SettingRow Saved(SettingSave how) const {
    SettingRow row = *this;
    row.save = how;
    return row;
  }
  constexpr SettingRow About(std::string_view text) const {
    SettingRow row = *this;
    row.about = text;
    return row;
  }
  constexpr SettingRow DefaultShown(std::string_view text) const {
    SettingRow row = *this;
    row.defaultShown = text;
    return row;
  }
  constexpr SettingRow Accepts(std::string_view text) const {
    SettingRow row = *this;
    row.accepts = text;
    return row;
  }
  constexpr SettingRow SetBy(std::string_view text) const {
    SettingRow row = *this;
    row.setBy = text;
    return row;
  }
};

constexpr SettingRow FlagRow(std::string_view key, SettingSection section,
                             SettingMember<bool> member) {
  SettingRow row;
  row.key = key;
  row.section = section;
  row.kind = SettingKind::kFlag;
  row.flag = member;
  return row;
}

constexpr SettingRow NumberRow(std::string_view key, SettingSection section,
                               SettingMember<int> member, int low, int high) {
  SettingRow row;
  row.key = key;
  row.section = section;
  row.kind = SettingKind::kNumber;
  row.number = member;
  row.low = low;
  row.high = high;
  return row;
}

constexpr SettingRow TextRow(std::string_view key, SettingSection section,
                             SettingMember<std::string> member, TextRule rule) {
  SettingRow row;
  row.key = key;
  row.section = section;
  row.kind = SettingKind::kText;
  row.text = member;
  row.rule = rule;
  return row;
}

// Levels 1 and 2 run the mail program; 3 prepares the command and the body
// file and runs nothing, to try a mail setup.
inline constexpr std::array<SettingChoice, 4> kAlertLevels = {{
    {"0", N_("(0) No email alerts")},
    {"1", N_("(1) If email was input")},
    {"2", N_("(2) Alert on all events")},
    {"3", N_("(3) Prepare the mail, send nothing (a test)")},
}};
inline constexpr std::array<SettingChoice, 4> kHeldAlertLevels = {{
    {"0", N_("(0) No alerts for held entries")},
    {"1", N_("(1) If email was input")},
    {"2", N_("(2) Alert on every held entry")},
    {"3", N_("(3) Prepare the mail, send nothing (a test)")},
}};
// The words of access/hold_rules.h; a misspelt word holds every entry, so
// the list shows it as "all".
inline constexpr std::array<SettingChoice, 3> kModerations = {{
    {"off", N_("(off) Every entry goes into the book at once")},
    {"all", N_("(all) Every entry waits for approval")},
    {"rules", N_("(rules) Entries with links or hold words, and first entries, wait")},
}};

// The rows on the setup form come first, in the form's order; then the
// other rows that the form's save writes, then the rest. The README lists
// each section's rows in this order, and the save writes them in it.
inline constexpr std::array kSettingTable = {
    TextRow("Title", SettingSection::kBook, InBook<&BookSettings::title>(), TextRule::kPlain)
        .OnForm("bt", N_("Book Title"),
            N_("The name this book's pages show."))
        .Saved(SettingSave::kAlways)
        .About("The book's name, shown on its pages, in its feed and in alerts (`$bookname`).")
        .DefaultShown("`Vellumo Guestbook`")
        .Accepts("text without `;` or line breaks"),
    TextRow("Host", SettingSection::kBook, InBook<&BookSettings::host>(), TextRule::kHost)
        .OnForm("hu", N_("Host URL"),
            N_("The web site this book belongs to, such as guests.example.org; * for any."))
        .Saved(SettingSave::kAlways)
        .About("The website that the book belongs to. A request sent to another host (port included; letter case ignored) is refused: \"Guestbook ... doesn't belong to website ...\". `*` allows every host.")
        .DefaultShown("`*`")
        .Accepts("a host name with an optional `:port`, or `*`. A leading `http://` or `https://` is dropped.")
        .SetBy("Setup page, \"Host URL\". When a book is created, it is set to the host the book was created through (except `localhost` and `127.0.0.1`, which leave `*`)."),
    TextRow("AdminFilter", SettingSection::kEither, InProgram<&ProgramSettings::adminFilter>(), TextRule::kFilter)
        .OnForm("aif", N_("Admin IP Filter"),
            N_("Addresses that may administer this book: addresses, patterns such as 10.0.0.* and IPv6 prefixes, separated by spaces."))
        .Saved(SettingSave::kAlways)
        .About("The addresses allowed to administer: the administration page, deleting, locking, setup, exports, erasing, held entries and new books. These addresses are also exempt from `PostLimit`.")
        .DefaultShown("`127.0.0.1` (which also admits `::1`)")
        .Accepts("IPv4 addresses and patterns (`10.0.0.*`, `192.168.?.1`, leading parts such as `10.0`) and IPv6 addresses and prefixes (`2001:db8::/32`), separated by spaces. An empty value gives the default. A list of 256 or more characters admits nobody. The setup page refuses other characters: \"Admin IP Filter may only hold addresses, address patterns and IPv6 prefixes, separated by spaces\".")
        .SetBy("`[Config]` of a new file. Setup page, \"Admin IP Filter\" (saved in the book's section)"),
    TextRow("SetupFilter", SettingSection::kEither, InProgram<&ProgramSettings::setupFilter>(), TextRule::kFilter)
        .OnForm("sif", N_("Setup IP Filter"),
            N_("Addresses that may also open this page and the list editors; empty: those of the Admin IP Filter."))
        .Saved(SettingSave::kAlways)
        .About("An extra filter for the setup page and the list editors. Visitors must match it as well as `AdminFilter`. When empty, `AdminFilter` alone decides.")
        .Accepts("as `AdminFilter`")
        .SetBy("Setup page, \"Setup IP Filter\" (saved in the book's section). Once set, it can be cleared only by hand, because a blank field keeps the current value."),
    TextRow("CSSFile", SettingSection::kBook, InPaths<&LoadedSettings::cssHref>(), TextRule::kStyleSheet)
        .OnForm("cs", N_("CSS URL"),
            N_("The style sheet the pages link: a path on this site or an http(s) address."))
        .Saved(SettingSave::kAlways)
        .About("The web address of the style sheet that the book's pages link. This is an address on the site, not a file on disk.")
        .DefaultShown("`/css/NAME.css`")
        .Accepts("a path on the site or an `http(s)://` address. The setup page refuses other values: \"CSS URL must be a path on this site or an http or https address\"."),
    NumberRow("RecordsPerPage", SettingSection::kBook, InBook<&BookSettings::recordsPerPage>(), 1, 100)
        .OnForm("rp", N_("Records Per Page"),
            N_("How many entries one page shows, %i to %i."))
        .Saved(SettingSave::kAlways)
        .About("How many entries one page shows. This also applies to the administration page's list."),
    NumberRow("TableWidth", SettingSection::kBook, InBook<&BookSettings::tableWidth>(), 200, 975)
        .OnForm("tw", N_("Table Width (px)"),
            N_("How wide the pages' tables are on a large screen, %i to %i."))
        .Saved(SettingSave::kAlways)
        .About("The width, in pixels, of the pages' tables on a large screen."),
    NumberRow("SMTPAlertLevel", SettingSection::kBook, InBook<&BookSettings::smtpAlertLevel>(), 0, 3)
        .OnForm("sa", N_("SMTP Alert Level"),
            N_("When the mail program is run for a new entry."))
        .Choosing(kAlertLevels)
        .Saved(SettingSave::kAlways)
        .About("When the mail program runs for a new entry: 0 never; 1 if the visitor gave an e-mail address; 2 always; 3 prepares the command and the body file but runs nothing (for testing a setup).")
        .SetBy("Setup page, \"SMTP Alert Level\"; set to 0 when a book is created"),
    FlagRow("AllowNewBooks", SettingSection::kConfig, InProgram<&ProgramSettings::allowNewBooks>())
        .OnForm("ac", N_("Allow New Books"),
            N_("Whether administrators may start a book by asking for a new name (all books)."))
        .Saved(SettingSave::kAlways)
        .About("Whether an administrator can start a new book by opening a book name that does not exist yet. When off, such a request gets \"The administrator has disabled the creation of new books\".")
        .SetBy("Setup page, \"Allow New Books\" (the setup page of any book writes it here, for all books)"),
    FlagRow("AllowLinks", SettingSection::kBook, InBook<&BookSettings::allowLinks>())
        .OnForm("al", N_("Allow Links"),
            N_("Turn web and mail addresses in entries into links."))
        .Saved(SettingSave::kAlways)
        .About("Turns web and e-mail addresses in entries into links, on the page and in the feed."),
    FlagRow("AllowHTML", SettingSection::kBook, InBook<&BookSettings::allowHTML>())
        .OnForm("ah", N_("Allow HTML"),
            N_("Let entries hold a few harmless HTML tags; otherwise a tag refuses the entry."))
        .Saved(SettingSave::kAlways)
        .About("Lets entries contain a fixed set of harmless tags (`<b>`, `<i>`, lists, headings and similar). When off, an entry containing one of them is refused, and its address goes on the block list for `BanDays` days."),
    FlagRow("SpamFilter", SettingSection::kBook, InBook<&BookSettings::spamFilter>())
        .OnForm("sf", N_("Block SPAM"),
            N_("Refuse entries that hold a word of the keyword list."))
        .Saved(SettingSave::kAlways)
        .About("Checks messages against the keyword list. A message containing a keyword is refused, and its address goes on the block list (requests from the server's own loopback address are only told which keyword matched)."),
    FlagRow("BlockHotmail", SettingSection::kEither, InProgram<&ProgramSettings::blockHotmail>())
        .OnForm("bh", N_("Block HotMail"),
            N_("Refuse e-mail addresses at hotmail.com."))
        .Saved(SettingSave::kAlways)
        .About("Refuses e-mail addresses that contain `hotmail.com`.")
        .SetBy("`[Config]` of a new file. Setup page, \"Block HotMail\" (saved in the book's section)"),
    FlagRow("ShowAdminLink", SettingSection::kBook, InBook<&BookSettings::showAdminLink>())
        .OnForm("sl", N_("Show Admin Link"),
            N_("Show a link to the administration page under the guestbook."))
        .Saved(SettingSave::kAlways)
        .About("Shows a link to the administration page at the foot of the guestbook page."),
    FlagRow("ShowFrame", SettingSection::kBook, InBook<&BookSettings::showFrame>())
        .OnForm("si", N_("Show Info Frameset"),
            N_("Draw the book's title and number of entries around its page."))
        .Saved(SettingSave::kAlways)
        .About("Draws a frame with the book's title and number of entries around the page, and adds a \"Home\" link. Adding `&noframe` to the address turns it off for one view."),
    FlagRow("ShowAddresses", SettingSection::kBook, InBook<&BookSettings::showAddresses>())
        .OnForm("sip", N_("Show IP Addresses"),
            N_("Visitors see each signer's IP address; the administration page always shows it."))
        .Saved(SettingSave::kAlways)
        .About("Shows each signer's IP address on the guestbook page. The administration page always shows it."),
    FlagRow("ShortAddresses", SettingSection::kBook, InBook<&BookSettings::shortAddresses>())
        .OnForm("ksa", N_("Keep Short Addresses"),
            N_("New entries keep only the signer's network (IPv4 /24, IPv6 /48), not the whole address."))
        .Saved(SettingSave::kAlways)
        .About("New entries keep only the signer's network (IPv4 /24, IPv6 /48), not the whole address. Entries already in the book are not changed."),
    TextRow("Moderation", SettingSection::kBook, InBook<&BookSettings::moderation>(), TextRule::kPlain)
        .OnForm("mo", N_("Moderation"),
            N_("Which entries wait in the list of held entries until you approve them."))
        .Choosing(kModerations, "all")
        .Saved(SettingSave::kUnlessDefault)
        .About("Which new entries wait for the administrator's approval (see the notes below).")
        .Accepts("`off`, `all` or `rules`, in any case. Any other word counts as `all`. The setup page refuses others: \"Moderation must be off, all or rules\".")
        .SetBy("Setup page, \"Moderation\" (the key is written only when it is not `off`)"),
    NumberRow("HeldAlertLevel", SettingSection::kBook, InBook<&BookSettings::heldAlertLevel>(), 0, 3)
        .OnForm("ha", N_("Held Entry Alerts"),
            N_("When the mail program is run for a held entry; the mail carries links that approve or reject it."))
        .Choosing(kHeldAlertLevels)
        .Saved(SettingSave::kUnlessDefault)
        .About("The mail alert for an entry held for approval, on the `SMTPAlertLevel` scale. The mail carries links to approve or reject the entry.")
        .SetBy("Setup page, \"Held Entry Alerts\" (the key is written only when it is not 0)"),
    NumberRow("HeldDays", SettingSection::kBook, InBook<&BookSettings::heldDays>(), 1, 3650)
        .OnForm("hd", N_("Days Held"),
            N_("How many days an entry may wait before it is dropped, %i to %i."))
        .Saved(SettingSave::kUnlessDefault)
        .About("How many days an entry can wait for approval before it is dropped.")
        .SetBy("Setup page, \"Days Held\" (the key is written only when it is not 30)"),
    TextRow("DataFile", SettingSection::kBook, InPaths<&LoadedSettings::dataPath>(), TextRule::kPlain)
        .Saved(SettingSave::kAlways)
        .About("The book's entries.")
        .DefaultShown("`NAME.dat` beside the program")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini (the program writes the path in use when a book is created and whenever the setup page is saved)"),
    TextRow("LogFile", SettingSection::kBook, InPaths<&LoadedSettings::logPath>(), TextRule::kPlain)
        .Saved(SettingSave::kAlways)
        .About("The book's event log (CSV).")
        .DefaultShown("`NAME.csv` beside the program")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini (the program writes it as for `DataFile`)"),
    TextRow("IPBlockFile", SettingSection::kBook, InPaths<&LoadedSettings::blockListPath>(), TextRule::kPlain)
        .Saved(SettingSave::kAlways)
        .About("The block list. Books share it unless a book names its own.")
        .DefaultShown("`Vellumo-ipblock.txt` beside the program")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini (the program writes it as for `DataFile`). Its contents are edited with \"Edit IP Blockfile\"."),
    TextRow("KeywordFile", SettingSection::kBook, InPaths<&LoadedSettings::keywordPath>(), TextRule::kPlain)
        .Saved(SettingSave::kAlways)
        .About("The spam keyword list. If the book's `SpamFilter` is on and the file is missing, it is created with a few default words.")
        .DefaultShown("`Vellumo-keywords.txt` beside the program")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini (the program writes it as for `DataFile`). Its contents are edited with \"Edit Spam Keywords\"."),
    TextRow("HelpIndex", SettingSection::kEither, InProgram<&ProgramSettings::helpIndex>(), TextRule::kNoneEmpties)
        .Saved(SettingSave::kAlways)
        .About("An HTML help file of your own. The program serves it at `?helpindex`, and when it is set the guestbook page shows a \"Help\" link. `none` (in any case) in a book's section removes the `[Config]` value for that book.")
        .DefaultShown("empty (no Help link)")
        .Accepts("path, or `none`")
        .SetBy("by hand in Vellumo.ini (see the notes below)"),
    TextRow("TempPath", SettingSection::kConfig, InPaths<&LoadedSettings::tempDirectory>(), TextRule::kFolder)
        .About("The folder for the body files of mail alerts.")
        .DefaultShown("the program's folder")
        .Accepts("path to a folder; a missing final `/` is added"),
    FlagRow("PurgeTempFiles", SettingSection::kConfig, InProgram<&ProgramSettings::purgeTempFiles>())
        .About("Deletes the alert body files (`Vellumo-*.tmp`) of earlier days each time a new alert is prepared."),
    FlagRow("WildcardIPBlock", SettingSection::kConfig, InProgram<&ProgramSettings::wildcardIPBlock>())
        .About("How IPv4 lines of the block list are read. When on, a line can be a pattern (`10.0.0.*`, `10.0.?.1`, or leading parts such as `10.0`) or a network (`10.0.0.0/8`). When off, a line is compared as plain text: it blocks an address that it begins with. IPv6 lines are read the same way in both cases."),
    FlagRow("IPBlockEnv", SettingSection::kConfig, InProgram<&ProgramSettings::ipBlockEnv>())
        .About("Lets block-list lines of the form `NAME=value` block every request whose server variable `NAME` has exactly that value, letter case ignored (for example `HTTP_USER_AGENT=BadBot`)."),
    FlagRow("UseGeoIP", SettingSection::kConfig, InProgram<&ProgramSettings::useGeoIP>())
        .About("Takes the visitor's country from the `GEOIP_COUNTRY_CODE` and `GEOIP_COUNTRY_NAME` variables that a GeoIP module of the web server sets. The country is stored with the entry and can be used in mail alerts."),
    FlagRow("SendErrorHeaders", SettingSection::kConfig, InProgram<&ProgramSettings::sendErrorHeaders>())
        .About("Answers a post refused for a banned HTML tag or keyword with status 406 Not Acceptable instead of 200. This never applies under `RawCGI`."),
    FlagRow("RawCGI", SettingSection::kConfig, InProgram<&ProgramSettings::rawCGI>())
        .About("Starts every response with the program's own status line (`HTTP/1.0 200 OK`), for servers that pass the output on unparsed. Leave it off for ordinary CGI."),
    FlagRow("SendHeader", SettingSection::kConfig, InProgram<&ProgramSettings::sendHeader>())
        .About("Whether responses start with their header lines (`Content-type` and so on). Turn it off only if the server adds them itself. The `HelpIndex` file always gets its header."),
    FlagRow("AutoConvertDB", SettingSection::kConfig, InProgram<&ProgramSettings::autoConvertDB>())
        .About("Converts a data file in the old record format automatically. The old file is kept as `NAME.old-format-<moment>.bak`. When off, such a book shows \"Error: Odd record size for N records - Old DB May require converting\"."),
    FlagRow("Debug", SettingSection::kConfig, InProgram<&ProgramSettings::debug>())
        .About("Writes extra events to the book's log: every posted form in full (names, e-mail addresses and messages included), the status sent for spam refusals, and each clean-up of alert files. Turn it on only while tracking down a problem."),
    NumberRow("SleepDelay", SettingSection::kConfig, InProgram<&ProgramSettings::sleepDelay>(), 0, 60)
        .About("How many seconds to wait before answering a post refused for a banned keyword, which slows down spam scripts. Only a CGI run waits: a FastCGI worker answers at once, since the wait would hold it from everyone else's requests."),
    NumberRow("MaxBodyBytes", SettingSection::kConfig, InProgram<&ProgramSettings::maxBodyBytes>(), kLeastMaxBodyBytes, kMostMaxBodyBytes)
        .About("The largest request body, in bytes, that the program takes. A longer one is refused by its `Content-Length` before any of it is read: \"Error: The form sent is too large\", with status 413. The largest form the program has, a list editor's text, is far smaller than the default.")
        .DefaultShown("`1048576` (1 MiB)")
        .Accepts("1024 to 67108864 (64 MiB); values outside are clamped"),
    NumberRow("BanDays", SettingSection::kConfig, InProgram<&ProgramSettings::banDays>(), 0, 3650)
        .About("How many days a ban that the program itself put on the block list lasts. The program bans for a banned HTML tag or keyword, and for \"Reject and block\". Lines you write yourself never expire. 0 means the program's bans never end."),
    NumberRow("DailyBackups", SettingSection::kConfig, InProgram<&ProgramSettings::dailyBackups>(), 0, 366)
        .About("How many dated daily copies of each book's data file to keep (`Family.2011-06-05.bak`, made before the first change of the day). Older copies are removed. 0 means no copies. It applies to every book."),
    NumberRow("MinFillSeconds", SettingSection::kConfig, InProgram<&ProgramSettings::minFillSeconds>(), 0, 60)
        .About("The shortest time, in seconds, between serving the guestbook form and accepting its post. Faster posts come from scripts and are refused. 0 means no wait."),
    NumberRow("PostLimit", SettingSection::kConfig, InProgram<&ProgramSettings::postLimit>(), 0, 1000)
        .About("The most entries that one IPv4 address or one IPv6 /64 can make within `PostWindowMinutes`; one IPv6 /56 may make four times as many, one /48 eight times as many, so that a site rotating through its /64s is held too. Addresses that `AdminFilter` admits are exempt. 0 turns the limit off."),
    NumberRow("PostWindowMinutes", SettingSection::kConfig, InProgram<&ProgramSettings::postWindowMinutes>(), 0, 1440)
        .About("The time window of `PostLimit`, in minutes. 0 turns the limit off.")
        .Accepts("0 to 1440 (one day); values outside are clamped"),
    NumberRow("HeldPerSender", SettingSection::kConfig, InProgram<&ProgramSettings::heldPerSender>(), 0, 500)
        .About("The most entries that one sender may have waiting for approval in a moderated book: one IPv4 address or one IPv6 /64, with four times as many for its /56 and eight times as many for its /48. A book with `ShortAddresses` knows its held entries by network only, and gives each /24 or /48 eight times as many. Addresses that `AdminFilter` admits are exempt. 0 sets no limit but the book's total of 500."),
    NumberRow("MaxLinks", SettingSection::kConfig, InProgram<&ProgramSettings::maxLinks>(), 0, 1000)
        .About("The most links that one message can hold. A message with more is refused, and the form comes back with the text. 0 means only messages without links are accepted."),
    TextRow("SignatureKey", SettingSection::kConfig, InProgram<&ProgramSettings::signatureKey>(), TextRule::kPlain)
        .About("The text that the day's form signature of `SecurePost` is made from. Use a text of your own. It has no effect without `SecurePost`.")
        .DefaultShown("`Vellumo guestbook form`")
        .Accepts("any text without `;`"),
    TextRow("SiteAddress", SettingSection::kConfig, InProgram<&ProgramSettings::siteAddress>(), TextRule::kPlain)
        .About("The site's own address, for example `https://guests.example.org`; set it when installing. When it is set, the administration answers only requests sent to its host, the administrator's forms are accepted only when they are sent to and from this address, and the feed's links and the links in alert mails start with it. When it is empty, alert mails carry no links, the feed's links take the host the browser asked for, and the administration answers only under the web server's own name (`SERVER_NAME`) or as `localhost`, `127.0.0.1` or `[::1]` (any port). The administration page says when it is not set.")
        .Accepts("`http://` or `https://` followed by the host and an optional `:port`; a final `/` is ignored"),
    TextRow("FrameAncestors", SettingSection::kConfig, InProgram<&ProgramSettings::frameAncestors>(), TextRule::kPlain)
        .About("The pages that may show the program's pages in a frame: the `frame-ancestors` sources of their `Content-Security-Policy`. `'none'` allows none (and sends `X-Frame-Options: DENY`), `'self'` only the site's own pages (`SAMEORIGIN`); a list of sites such as `'self' https://portal.example.org` sends no `X-Frame-Options`. A value that is not such a list is ignored (no page may frame them) and the administration page says so.")
        .Accepts("sources separated by spaces: `'self'`, `'none'` (alone), a scheme such as `https:`, or a host with an optional scheme, `*.` prefix, port and path; no `;`, `,` or control characters"),
    TextRow("TrustedProxies", SettingSection::kConfig, InProgram<&ProgramSettings::trustedProxies>(), TextRule::kPlain)
        .About("The reverse proxies whose `X-Forwarded-For` or `Forwarded` header names the real visitor (see the notes below). When it is empty, the headers are ignored and `REMOTE_ADDR` is the visitor.")
        .Accepts("patterns as in `AdminFilter`, separated by spaces"),
    FlagRow("SecurePost", SettingSection::kEither, InProgram<&ProgramSettings::securePost>())
        .About("Adds a signature to the guestbook form's address that is valid for the current day. Posts without a valid signature are refused: \"Your session has timed-out or your address is blocked from posting\". A form left open over midnight must be reloaded.")
        .SetBy("`[Config]` of a new file; otherwise by hand in Vellumo.ini"),
    FlagRow("DeleteBackups", SettingSection::kEither, InProgram<&ProgramSettings::deleteBackups>())
        .About("Removes the `.bak` copy of the data file that a deletion (`Family.bak`) or an old-format conversion leaves behind. Daily backups are not affected.")
        .SetBy("`[Config]` of a new file; otherwise by hand in Vellumo.ini"),
    TextRow("SMTPApplication", SettingSection::kEither, InProgram<&ProgramSettings::smtpApplication>(), TextRule::kPlain)
        .About("The mail program that is run for alerts.")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini; see \"Mail alerts\""),
    TextRow("SMTPCommand", SettingSection::kEither, InProgram<&ProgramSettings::smtpCommand>(), TextRule::kPlain)
        .About("The rest of the command line after the mail program, with its `$` variables.")
        .Accepts("text without `;`")
        .SetBy("by hand in Vellumo.ini; see \"Mail alerts\""),
    TextRow("SMTPTemplate", SettingSection::kEither, InProgram<&ProgramSettings::smtpTemplate>(), TextRule::kPlain)
        .About("The template that the alert's body file is made from.")
        .DefaultShown("empty (no body file)")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini; see \"Mail alerts\""),
    TextRow("HoldWordFile", SettingSection::kBook, InPaths<&LoadedSettings::holdWordPath>(), TextRule::kPlain)
        .About("The hold list used by `Moderation=rules`.")
        .DefaultShown("`Vellumo-holdwords.txt` beside the program")
        .Accepts("path")
        .SetBy("by hand in Vellumo.ini. Its contents are edited with \"Edit Hold Words\"."),
    FlagRow("Locked", SettingSection::kBook, InBook<&BookSettings::locked>())
        .About("Takes the book offline. Visitors see \"The guestbook is temporarily offline\" (status 503); the administration pages keep working.")
        .SetBy("The program: the Lock and Unlock buttons of the administration page. It is set to `False` when a book is created."),
    NumberRow("RecordCount", SettingSection::kBook, InBook<&BookSettings::recordCount>(), 0, kNoUpperLimit)
        .About("The number of entries the book had when it was created (or last imported into). The program counts the data file itself on every request and no longer writes this value after posts, approvals or deletions, so it is only for information and may be behind the book; do not edit it.")
        .SetBy("The program: book creation and imports"),
};

}  // namespace vellumo
