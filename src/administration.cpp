// The administrator's actions. Each one reads or writes what it must and
// ends with one page: the administration view (one record at a time), the
// setup page, a list editor, or the confirmation that a deletion and a new
// book ask for first.
//
// The forms of these pages (setup and list editors) come back as multipart
// posts. A post that cannot be read is answered with the form reader's own
// message and no event: it is a broken request, not a refused client.
#include "administration.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "access/list_files.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "render/admin_pages.h"
#include "render/page.h"
#include "render/product.h"
#include "settings/ini.h"
#include "store/maintenance.h"
#include "store/records.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/text.h"
#include "viewing.h"

namespace vellumo {
namespace {

constexpr std::string_view kCreateDisabledEvent = "Create-Disabled";
constexpr std::string_view kCreateDisabledFormat =
    "A book called \"%s\" doesn't exist yet<p>The administrator has disabled the creation of "
    "new books";
constexpr std::string_view kCreateConfirmFormat =
    "creation of database<p>%s<p>For new book \"%s\"\n";
constexpr std::string_view kDeleteConfirmFormat = "deletion of record %i in \"%s\"\n";
constexpr std::string_view kDeletionEvent = "Admin-Deletion";
constexpr std::string_view kEntryGoneFormat =
    "Error: Record %i has been deleted by another request meanwhile";
constexpr std::string_view kHostKey = "Host";
constexpr std::string_view kAnyHost = "*";
constexpr std::string_view kTextField = "text";

// --- Pages -----------------------------------------------------------------

AdminPageValues AdminViewOf(const RequestContext& ctx, bool allowLinks) {
  AdminPageValues page;
  page.dataPath = ctx.dataPath;
  page.title = ctx.book.title;
  page.tableWidth = ctx.book.tableWidth;
  page.position = ctx.position;
  page.recordCount = ctx.recordCount;
  page.allowLinks = allowLinks;
  page.allowHTML = ctx.book.allowHTML;
  page.locked = ctx.book.locked;
  page.rawCgi = ctx.rawCgi;
  page.scriptName = ctx.scriptName;
  page.bookName = ctx.bookName;
  page.cssHref = ctx.cssHref;
  page.website = std::string(kProductWebsite);
  return page;
}

int ShowAdminView(const RequestContext& ctx) {
  return ShowAdminPage(AdminViewOf(ctx, ctx.book.allowLinks));
}

// An error page that the administration view follows in the same response.
// The response has its header lines already, so the view prints none: a
// second set would stand as text on the administrator's page.
void ShowErrorBeforeView(RequestContext& ctx, std::string_view message) {
  EndWithError(ctx, message, 0);
  SetSendHeader(false);
}

// The confirmation page has no header lines of its own.
int AskForConfirmation(RequestContext& ctx, std::string_view message) {
  PrintResponseHeader(ResponseKind::kPage, ctx.rawCgi);
  ctx.messageText = std::string(message.substr(0, kMaxMessage));
  return ShowConfirmPage(ConfirmPageValues{ctx.messageText, ctx.scriptName, ctx.queryString,
                                           ctx.cssHref});
}

void SetLocked(const RequestContext& ctx, bool locked) {
  WriteIniBool(ctx.settingsPath, ctx.bookSection, kLockedKey, locked);
}

// --- Posted forms ----------------------------------------------------------

struct PostedForm {
  std::string body;
  std::string boundary;
};

// Reads the posted form. A body that cannot be read ends the run with its
// message on the error page, status 0 and no event.
StepResult ReadPostedForm(RequestContext& ctx, PostedForm& form) {
  const std::optional<std::string> length = GetEnvironment("CONTENT_LENGTH");
  const std::optional<std::string> type = GetEnvironment("CONTENT_TYPE");
  PostBody body = ReadPostBody(length, type, stdin);
  ctx.postBodyBytesRead = body.bytesRead;
  if (body.status != PostBodyStatus::kRead) {
    return EndWithError(ctx, PostBodyFailureMessage(body.status, body.contentLength), 0);
  }
  form.body = std::move(body.text);
  form.boundary = GetMultipartBoundary(type);
  return kGoOn;
}

// --- Setup -----------------------------------------------------------------

// The book's whole configuration as it stands in this request.
SavedBookSettings SettingsInForce(const RequestContext& ctx) {
  SavedBookSettings settings;
  settings.settingsPath = ctx.settingsPath;
  settings.bookSection = ctx.bookSection;
  settings.dataFile = ctx.dataPath;
  settings.title = ctx.book.title;
  settings.spamFilter = ctx.book.spamFilter;
  settings.blockHotmail = ctx.program.blockHotmail;
  settings.allowLinks = ctx.book.allowLinks;
  settings.allowHTML = ctx.book.allowHTML;
  settings.allowNewBooks = ctx.program.allowNewBooks;
  settings.adminFilter = ctx.program.adminFilter;
  settings.setupFilter = ctx.program.setupFilter;
  settings.smtpAlertLevel = ctx.book.smtpAlertLevel;
  settings.tableWidth = ctx.book.tableWidth;
  settings.recordsPerPage = ctx.book.recordsPerPage;
  settings.ipBlockFile = ctx.blockListPath;
  settings.keywordFile = ctx.keywordPath;
  settings.cssFile = ctx.cssHref;
  settings.logFile = ctx.logPath;
  settings.helpIndex = ctx.program.helpIndex;
  settings.host = ctx.book.host;
  settings.showAdminLink = ctx.book.showAdminLink;
  settings.showFrame = ctx.book.showFrame;
  return settings;
}

// The view after a save shows the book with its new values; nothing else
// follows in the request.
void ShowSavedValues(RequestContext& ctx, const SavedBookSettings& settings) {
  ctx.book.title = settings.title;
  ctx.book.tableWidth = settings.tableWidth;
  ctx.book.allowLinks = settings.allowLinks;
  ctx.book.allowHTML = settings.allowHTML;
  ctx.cssHref = settings.cssFile;
}

struct CheckBoxField {
  std::string_view name;
  bool SavedBookSettings::*setting;
};
struct NumberField {
  std::string_view name;
  int SavedBookSettings::*setting;
  int low;
  int high;
};
enum class TextRule {
  kPlain,
  kHost,    // loses a leading "http://" or "https://"
  kFilter,  // address patterns only
};
struct TextField {
  std::string_view name;
  std::string SavedBookSettings::*setting;
  TextRule rule;
};

// The setup form's fields. AllowNewBooks is program-wide: the setup page of
// any book switches it for all of them.
constexpr std::array<CheckBoxField, 7> kCheckBoxFields = {{
    {"ac", &SavedBookSettings::allowNewBooks},
    {"al", &SavedBookSettings::allowLinks},
    {"ah", &SavedBookSettings::allowHTML},
    {"sf", &SavedBookSettings::spamFilter},
    {"bh", &SavedBookSettings::blockHotmail},
    {"sl", &SavedBookSettings::showAdminLink},
    {"si", &SavedBookSettings::showFrame},
}};
constexpr std::array<NumberField, 3> kNumberFields = {{
    {"tw", &SavedBookSettings::tableWidth, 200, 975},
    {"rp", &SavedBookSettings::recordsPerPage, 1, 100},
    {"sa", &SavedBookSettings::smtpAlertLevel, 0, 2},
}};
constexpr std::array<TextField, 5> kTextFields = {{
    {"bt", &SavedBookSettings::title, TextRule::kPlain},
    {"hu", &SavedBookSettings::host, TextRule::kHost},
    {"cs", &SavedBookSettings::cssFile, TextRule::kPlain},
    {"aif", &SavedBookSettings::adminFilter, TextRule::kFilter},
    {"sif", &SavedBookSettings::setupFilter, TextRule::kFilter},
}};

// What an address filter may hold: addresses and their wildcards, and the
// spaces between them.
constexpr std::string_view kFilterCharacters = "0123456789 .*?";

// The value a text field sets, or nothing when it leaves its setting as it
// was. A value is cut to the settings limit first, and loses the spaces at
// its end (after a host's scheme), which the settings file would not give
// back. One that would not read back as typed (a line break would end its
// line in the settings file, a ';' would cut it short as a comment) breaks
// its rule like a filter with a letter in it. So does a value of nothing but
// blanks: it would read back as empty and put the setting back to its
// default, and an empty field leaves a setting alone.
std::optional<std::string> SetupText(std::string_view value, TextRule rule) {
  std::string text(value.substr(0, kMaxSettingValue));
  if (rule == TextRule::kHost) text = HostWithoutScheme(text);
  text.resize(TrimRight(text, " ").size());
  if (!IsStorableIniValue(text) || Trim(text).empty()) return std::nullopt;
  if (rule == TextRule::kFilter && text.find_first_not_of(kFilterCharacters) != std::string::npos) {
    return std::nullopt;
  }
  return text;
}

// --- Deletion --------------------------------------------------------------

// The entry at number as the request found it, or nothing for a number
// outside the book or a record that is already blank.
std::optional<EntryRecord> EntryAt(const std::string& dataPath, int number, int count) {
  if (number < 1 || number > count) return std::nullopt;
  FileHandle file = OpenFileForReading(dataPath);
  EntryRecord record;
  if (!file || !ReadRecord(file.get(), number, record) || IsEmptyRecord(record)) {
    return std::nullopt;
  }
  return record;
}

// Where the entry found at number stands now. Only a deletion moves
// entries, and only towards lower numbers, so it is at number or below; 0
// when it is no longer in the file. A file that cannot be read leaves the
// number as it was, for the deletion to report.
int CurrentNumberOf(const std::string& dataPath, const EntryRecord& entry, int number,
                    int count) {
  FileHandle file = OpenFileForReading(dataPath);
  if (!file) return number;
  const std::string_view wanted = RecordBytes(entry);
  EntryRecord record;
  for (int n = std::min(number, count); n >= 1; --n) {
    if (ReadRecord(file.get(), n, record) && RecordBytes(std::as_const(record)) == wanted) {
      return n;
    }
  }
  return 0;
}

// Counts the compacted file with the book offline once more, and leaves the
// book online whatever its state before the deletion.
void RecountAfterDeletion(RequestContext& ctx, int count) {
  SetLocked(ctx, true);
  CountRecords(ctx.dataPath, count);
  WriteIniInt(ctx.settingsPath, ctx.bookSection, kRecordCountKey, count);
  SetLocked(ctx, false);
  ctx.recordCount = count;
  ctx.book.locked = false;
}

// Blanks the entry and compacts the file as one unit under the book's
// rewrite lock, then counts what is left. A second administrator deleting
// at the same moment waits for the lock, and then finds the entry it was
// asked for where the first deletion has moved it: numbers are positions,
// and a deletion renumbers every later entry. Sets number to the record
// deleted and ctx.recordCount to the count after it.
StoreOutcome DeleteAndCompact(RequestContext& ctx, int& number) {
  const BookFiles files = BookFilesOf(ctx);
  const std::optional<EntryRecord> entry = EntryAt(ctx.dataPath, number, ctx.recordCount);
  SetLocked(ctx, true);
  RewriteLock rewrite(ctx.dataPath);
  int count = ctx.recordCount;
  CountRecords(ctx.dataPath, count);
  if (entry) {
    number = CurrentNumberOf(ctx.dataPath, *entry, number, count);
    if (number == 0) {
      SetLocked(ctx, false);
      return StoreFailure{Format(kEntryGoneFormat, ctx.position), 0};
    }
  }
  if (StoreOutcome failed = DeleteRecord(files, number, count)) return failed;
  if (StoreOutcome failed = CompressDataFile(files, count, ctx.program.deleteBackups, rewrite)) {
    return failed;
  }
  RecountAfterDeletion(ctx, count);
  return std::nullopt;
}

// The book is online after a deletion, whatever its state before, and the
// view shows the entry that followed the deleted one (or the newest).
int DeleteEntry(RequestContext& ctx) {
  int number = ctx.position;
  if (StoreOutcome failed = DeleteAndCompact(ctx, number)) {
    return EndWithError(ctx, failed->message, failed->status);
  }
  LogRequestEvent(ctx, kDeletionEvent, IntegerToText(number));
  ctx.position = std::min(number + 1, ctx.recordCount);
  return ShowAdminView(ctx);
}

// --- New books -------------------------------------------------------------

// A book created through a public host name belongs to that site; one
// created from the machine itself does not, on whatever port the server
// listens ("localhost:8080" is the local machine as much as "localhost").
// A host that the settings file could not give back whole is not bound
// either: the book would then refuse even the host it was created through.
bool BindsToHost(const RequestContext& ctx) {
  const std::string& host = ctx.httpHost;
  const std::string_view name = std::string_view(host).substr(0, host.rfind(':'));
  if (host.empty() || EqualsNoCase(name, "localhost") || name == "127.0.0.1") return false;
  return IsStorableIniValue(host) && host.size() <= IniValueRoom(kHostKey);
}

// The book's settings first, then its welcome record as record 1.
int CreateBook(RequestContext& ctx) {
  SavedBookSettings settings = SettingsInForce(ctx);
  settings.smtpAlertLevel = 0;
  settings.host = std::string(kAnyHost);
  SaveBookSettings(settings);
  if (BindsToHost(ctx)) WriteIniString(ctx.settingsPath, ctx.bookSection, kHostKey, ctx.httpHost);
  SetLocked(ctx, false);
  ctx.book.locked = false;
  AddWelcomeRecord(BookFilesOf(ctx), ctx.recordCount);
  WriteIniInt(ctx.settingsPath, ctx.bookSection, kRecordCountKey, 1);
  ctx.recordCount = 1;
  ctx.position = 1;
  return ViewGuestbook(ctx);
}

// --- List editors ----------------------------------------------------------

struct ListEditor {
  ListFile list;
  std::string RequestContext::*path;
  std::string_view heading;
  std::string_view actionWord;
  std::string_view writeFailure;
  std::string_view missingField;
};

constexpr std::array<ListEditor, 2> kListEditors = {{
    {ListFile::kBlockList, &RequestContext::blockListPath, "Edit IP Blockfile", "blockfilter",
     "Error updating IP blockfilter file", "Error submitting updated IP blockfilter data"},
    {ListFile::kKeywords, &RequestContext::keywordPath, "Edit SPAM Keywords", "keywords",
     "Error updating keyword file", "Error submitting updated keyword data"},
}};

const ListEditor& EditorOf(ListFile list) {
  return list == ListFile::kBlockList ? kListEditors[0] : kListEditors[1];
}

EditorPageValues EditorValuesOf(const RequestContext& ctx, const ListEditor& editor) {
  EditorPageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.cssHref = ctx.cssHref;
  page.bookName = ctx.bookName;
  page.tableWidth = ctx.book.tableWidth;
  page.website = std::string(kProductWebsite);
  page.filePath = ctx.*editor.path;
  page.heading = std::string(editor.heading);
  page.actionWord = std::string(editor.actionWord);
  page.rawCgi = ctx.rawCgi;
  return page;
}

}  // namespace

void ApplySetupForm(std::string_view body, std::string_view boundary,
                    SavedBookSettings& settings) {
  for (const CheckBoxField& field : kCheckBoxFields) {
    settings.*field.setting = GetFormField(body, boundary, field.name).has_value();
  }
  for (const NumberField& field : kNumberFields) {
    std::optional<std::string> value = GetFormField(body, boundary, field.name);
    if (!value || value->empty()) continue;
    settings.*field.setting = ClampInt(ParseLeadingInt(*value), field.low, field.high);
  }
  for (const TextField& field : kTextFields) {
    std::optional<std::string> value = GetFormField(body, boundary, field.name);
    if (!value) continue;
    if (std::optional<std::string> text = SetupText(*value, field.rule)) {
      settings.*field.setting = std::move(*text);
    }
  }
}

// The list is saved exactly as it was posted, line ends and all. The view
// that follows shows links whenever the form carried its text.
int EditListFile(RequestContext& ctx, ListFile list) {
  const ListEditor& editor = EditorOf(list);
  if (!IsPostRequest(ctx)) return ShowEditorPage(EditorValuesOf(ctx, editor));
  std::optional<std::string> text;
  {
    PostedForm form;
    if (StepResult end = ReadPostedForm(ctx, form)) return *end;
    text = GetFormField(form.body, form.boundary, kTextField);
  }
  if (!text) {
    ShowErrorBeforeView(ctx, editor.missingField);
  } else if (!SaveTextFile(ctx.*editor.path, *text, true)) {
    ShowErrorBeforeView(ctx, editor.writeFailure);
  }
  const bool allowLinks = text.has_value() || ctx.book.allowLinks;
  text.reset();
  return ShowAdminPage(AdminViewOf(ctx, allowLinks));
}

// The save comes before the record count, so the view shows the position
// and the count as the settings held them.
int SaveSetup(RequestContext& ctx) {
  SavedBookSettings settings = SettingsInForce(ctx);
  {
    PostedForm form;
    if (StepResult end = ReadPostedForm(ctx, form)) return *end;
    ApplySetupForm(form.body, form.boundary, settings);
  }
  SaveBookSettings(settings);
  ShowSavedValues(ctx, settings);
  return ShowAdminView(ctx);
}

int ShowSetup(RequestContext& ctx) {
  SetupPageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.cssHref = ctx.cssHref;
  page.bookName = ctx.bookName;
  page.website = std::string(kProductWebsite);
  page.adminFilter = ctx.program.adminFilter;
  page.setupFilter = ctx.program.setupFilter;
  page.host = ctx.book.host;
  page.showFrame = ctx.book.showFrame;
  page.blockHotmail = ctx.program.blockHotmail;
  page.allowLinks = ctx.book.allowLinks;
  page.allowHTML = ctx.book.allowHTML;
  page.tableWidth = ctx.book.tableWidth;
  page.smtpAlertLevel = ctx.book.smtpAlertLevel;
  page.recordsPerPage = ctx.book.recordsPerPage;
  page.spamFilter = ctx.book.spamFilter;
  page.allowNewBooks = ctx.program.allowNewBooks;
  page.showAdminLink = ctx.book.showAdminLink;
  page.rawCgi = ctx.rawCgi;
  return ShowSetupPage(page);
}

int LockOrUnlockBook(RequestContext& ctx) {
  const bool lock = HasParameter("lock");
  SetLocked(ctx, lock);
  ctx.book.locked = lock;
  return ShowAdminView(ctx);
}

int AdministerBook(RequestContext& ctx) {
  if (!HasParameter("delete")) return ShowAdminView(ctx);
  if (IsConfirmedPost(ctx)) return DeleteEntry(ctx);
  return AskForConfirmation(ctx, Format(kDeleteConfirmFormat, ctx.position, ctx.bookName));
}

StepResult RefuseNewBookWhenDisabled(RequestContext& ctx) {
  if (ctx.program.allowNewBooks) return kGoOn;
  return RefuseClient(ctx, kCreateDisabledEvent, ctx.userAgent,
                      Format(kCreateDisabledFormat, ctx.bookName), 1);
}

// The book's section comes first, so that a book whose section names its
// data file is started with no stale count: its first view then writes the
// welcome record.
StepResult StartNewBook(RequestContext& ctx) {
  ctx.recordCount = 0;
  WriteIniInt(ctx.settingsPath, ctx.bookSection, kRecordCountKey, 0);
  if (IsConfirmedPost(ctx)) return CreateBook(ctx);
  if (ctx.dataFileNamed) return kGoOn;
  return AskForConfirmation(ctx, Format(kCreateConfirmFormat, ctx.dataPath, ctx.bookName));
}

}  // namespace vellumo
