// The administrator's actions. Each one reads or writes what it must and
// ends with one page: the administration view (one record at a time), the
// setup page, a list editor, or the confirmation that a deletion and a new
// book ask for first.
//
// The forms of these pages (setup and list editors) come back as multipart
// posts. A post that cannot be read is answered with the form reader's own
// message and no event: it is a broken request, not a refused client.
#include "actions/admin.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "access/list_files.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/files.h"
#include "render/admin_pages.h"
#include "render/page.h"
#include "support/product.h"
#include "settings/ini.h"
#include "settings/setup_form.h"
#include "store/maintenance.h"
#include "store/records.h"
#include "support/refused_posts.h"
#include "access/hold_rules.h"
#include "platform/clock.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/split.h"
#include "text/text.h"
#include "actions/admin_list.h"

namespace vellumo {
namespace {

constexpr std::string_view kCreateDisabledEvent = "Create-Disabled";
constexpr std::string_view kCreateDisabledFormat =
    "A book called \"%s\" doesn't exist yet<p>The administrator has disabled the creation of "
    "new books";
constexpr std::string_view kCreateConfirmFormat =
    "creation of database<p>%s<p>For new book \"%s\"\n";
constexpr std::string_view kDeleteConfirmFormat = "deletion of record %i in \"%s\"\n";
constexpr std::string_view kDeleteSelectedFormat = "deletion of %i entries in \"%s\"\n";
constexpr std::string_view kDeletionEvent = "Admin-Deletion";
constexpr std::string_view kNoRecordFormat = "Error: Record %i doesn't exist";
constexpr std::string_view kEntryField = "entry";
constexpr std::string_view kHostKey = "Host";
constexpr std::string_view kAnyHost = "*";
constexpr std::string_view kTextField = "text";
constexpr std::string_view kModerationProblem = "Moderation must be off, all or rules";
constexpr std::string_view kModerationField = "mo";
constexpr std::string_view kNoSiteAddressWarning =
    "SiteAddress is not set. Set it in the [Config] section of Vellumo.ini to this site's own "
    "address, such as https://guests.example.org: mail alerts carry links only with it, and the "
    "administration then answers at that address alone. Until then it answers only under the "
    "web server's own name, or as localhost, 127.0.0.1 or [::1].";
constexpr std::string_view kFrameAncestorsWarning =
    "FrameAncestors in Vellumo.ini is not a list of sources such as 'self' or "
    "https://example.org, and is ignored: no page of any site may show these pages in a frame.";

// --- Pages -----------------------------------------------------------------

// The posts the book refused in the last kRefusedPostDays days, counted
// from its event log (nothing when the log cannot be read).
RefusedPosts RefusedPostsOf(const RequestContext& ctx) {
  return CountRefusedPostsInLog(ctx.bookLogPath, CurrentTime(), kRefusedPostDays);
}

// The number of held entries for the administration menu, once an
// interrupted approval is finished and entries held too long are dropped;
// -1 for a book that does not moderate and holds nothing.
int HeldCountShown(RequestContext& ctx) {
  TidyHeldEntries(ctx);
  const BookCount held = PendingOf(ctx).Count();
  const int count = held.status == StoreStatus::kDone ? held.count : 0;
  if (count == 0 && ModerationOf(ctx.book.moderation) == Moderation::kOff) return -1;
  return count;
}



// The record at the position, read as a value; nothing for a position
// outside the book.
StepResult ReadRecordAtPosition(RequestContext& ctx, std::optional<NumberedRecord>& record) {
  if (ctx.position < 1 || ctx.position > ctx.recordCount) return kGoOn;
  BookPage page = StoreOf(ctx).ReadNewest(ctx.position, 1);
  if (page.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, page.status, "the book could not be read");
  }
  if (!page.records.empty() && page.records.front().number <= page.count) {
    record = page.records.front();
  }
  return kGoOn;
}

// The settings of the installation that the administration page asks the
// administrator to see to.
std::vector<std::string> SettingWarnings(const ProgramSettings& program) {
  std::vector<std::string> warnings;
  if (Trim(program.siteAddress).empty()) warnings.emplace_back(kNoSiteAddressWarning);
  if (!FrameAncestorsOf(program.frameAncestors)) warnings.emplace_back(kFrameAncestorsWarning);
  return warnings;
}

AdminPageValues AdminViewOf(RequestContext& ctx, bool allowLinks,
                            std::optional<NumberedRecord> record) {
  AdminPageValues page;
  page.record = std::move(record);
  page.title = ctx.book.title;
  page.tableWidth = ctx.book.tableWidth;
  page.position = ctx.position;
  page.recordCount = ctx.recordCount;
  page.allowLinks = allowLinks;
  page.allowHTML = ctx.book.allowHTML;
  page.locked = ctx.book.locked;
  page.headers = ctx.headers;
  page.scriptName = ctx.scriptName;
  page.bookName = ctx.bookName;
  page.cssHref = ctx.cssHref;
  page.website = std::string(kProductWebsite);
  page.lockToken = AdminFormToken(ctx, "lock");
  page.exportToken = AdminFormToken(ctx, "export");
  page.eraseToken = AdminFormToken(ctx, "erase");
  page.notice = std::string(DoneNoticeOf(ctx.request.Parameter("done")));
  page.refusedPosts = RefusedPostsOf(ctx);
  page.heldCount = HeldCountShown(ctx);
  page.warnings = SettingWarnings(ctx.program);
  return page;
}

}  // namespace

Response ShowAdministration(RequestContext& ctx) {
  std::optional<NumberedRecord> record;
  if (StepResult end = ReadRecordAtPosition(ctx, record)) return *end;
  AdminPageValues page = AdminViewOf(ctx, ctx.book.allowLinks, std::move(record));
  if (StepResult end = ReadEntryList(ctx, page.list)) return *end;
  ShowAdminPage(ctx.out, page);
  return 0;
}

namespace {

// The administration page of the book at a position, as a query.
std::string AdminQuery(const RequestContext& ctx, int position) {
  return "book=" + ctx.bookName + "&admin&pos=" + std::to_string(std::max(position, 1));
}

// An error page that the administration view follows in the same response.
// The response has its header lines already, so the view prints none: a
// second set would stand as text on the administrator's page.
void ShowErrorBeforeView(RequestContext& ctx, std::string_view message) {
  EndWithError(ctx, message, 0);
  ctx.out.sendHeader = false;
}

// --- Setup -----------------------------------------------------------------

// The book's whole configuration as it stands in this request.
LoadedSettings SettingsInForce(const RequestContext& ctx) {
  LoadedSettings settings;
  settings.program = ctx.program;
  settings.book = ctx.book;
  settings.dataPath = ctx.dataPath;
  settings.keywordPath = ctx.keywordPath;
  settings.blockListPath = ctx.blockListPath;
  settings.logPath = ctx.bookLogPath;
  settings.cssHref = ctx.cssHref;
  settings.tempDirectory = ctx.tempDirectory;
  settings.holdWordPath = ctx.holdWordPath;
  return settings;
}

// The view after a save shows the book with its new values; nothing else
// follows in the request.
void ShowSavedValues(RequestContext& ctx, const LoadedSettings& settings) {
  ctx.book.title = settings.book.title;
  ctx.book.tableWidth = settings.book.tableWidth;
  ctx.book.allowLinks = settings.book.allowLinks;
  ctx.book.allowHTML = settings.book.allowHTML;
  ctx.cssHref = settings.cssHref;
}

// --- Deletion --------------------------------------------------------------

// The entry the request names: its place, and which entry stood there when
// the administrator looked.
EntryRef EntryNamed(const RequestContext& ctx) {
  EntryRef entry;
  entry.number = ctx.position;
  entry.identity = std::string(ctx.request.Parameter(kEntryField).value_or(""));
  return entry;
}

// The confirmation of a deletion names the entry now at the position and
// carries its identity, so that the confirmation deletes that entry or, if
// it is gone by then, nothing.
Response AskForDeletion(RequestContext& ctx) {
  std::optional<NumberedRecord> record;
  if (StepResult end = ReadRecordAtPosition(ctx, record)) return *end;
  if (!record || IsEmptyRecord(record->record)) {
    return EndWithError(ctx, Format(kNoRecordFormat, ctx.position), 0, kNotFound);
  }
  std::string message = Format(kDeleteConfirmFormat, ctx.position, ctx.bookName);
  message += EntryShown(record->record);
  std::string extra;
  if (EntryNamed(ctx).identity.empty()) extra = "&entry=" + EntryIdentity(record->record);
  return AskForConfirmation(ctx, message, "delete", AdminQuery(ctx, ctx.position), extra);
}

// Deletes the entry as one unit, or nothing. The page after it shows the
// entry that followed the deleted one (or the newest); a book the
// administrator took offline stays offline.
Response DeleteEntry(RequestContext& ctx) {
  const EntryRef entry = EntryNamed(ctx);
  if (entry.identity.empty()) return AskForDeletion(ctx);
  const Deletion deletion = StoreOf(ctx).Delete({entry});
  if (deletion.status == StoreStatus::kFailed) {
    return EndWithError(ctx, deletion.message, deletion.exitStatus,
                        deletion.exitStatus == 0 ? kNotFound : kServerError);
  }
  if (deletion.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, deletion.status, "the entry was not deleted");
  }
  ctx.recordCount = deletion.count;
  if (deletion.deleted.empty()) {
    return RedirectAfterChange(ctx, AdminQuery(ctx, std::min(ctx.position, ctx.recordCount)),
                               "gone", FollowOn::kAdministration);
  }
  const int number = deletion.deleted.front();
  LogRequestEvent(ctx, kDeletionEvent, IntegerToText(number));
  ctx.position = std::min(number + 1, ctx.recordCount);
  return RedirectAfterChange(ctx, AdminQuery(ctx, ctx.position), "deleted", FollowOn::kAdministration);
}

// The entries ticked in the list, asked about once more, each named on the
// confirmation page and carried back by its form.
Response AskForSelectedDeletion(RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return ShowAdministration(ctx);
  if (StepResult end = ReadRequestForm(ctx)) return *end;
  const std::vector<EntryRef> entries = SelectedEntries(ctx.form);
  if (entries.empty()) {
    return RedirectAfterChange(ctx, AdminQuery(ctx, ctx.position), "none", FollowOn::kAdministration);
  }
  std::string message = Format(kDeleteSelectedFormat, static_cast<int>(entries.size()),
                                ctx.bookName);
  std::vector<std::pair<std::string, std::string>> fields;
  for (const EntryRef& entry : entries) {
    BookPage page = StoreOf(ctx).ReadNewest(entry.number, 1);
    if (page.status == StoreStatus::kDone && !page.records.empty() &&
        EntryIdentity(page.records.front().record) == entry.identity) {
      message += EntryShown(page.records.front().record);
    }
    fields.emplace_back("e" + std::to_string(fields.size() + 1),
                        std::to_string(entry.number) + ":" + entry.identity);
  }
  return AskForConfirmation(ctx, message, "delete", AdminQuery(ctx, ctx.position), {},
                            std::move(fields));
}

// Deletes the confirmed entries as one unit; those already gone are said so.
Response DeleteSelected(RequestContext& ctx) {
  const std::vector<EntryRef> entries = SelectedEntries(ctx.form);
  const Deletion deletion = StoreOf(ctx).Delete(entries);
  if (StepResult end = TakeDeletion(ctx, deletion, "the entries were not deleted")) return *end;
  const std::string_view done = deletion.deleted.empty() ? "gone"
                                : deletion.gone.empty()  ? "deletedall"
                                                         : "deletedsome";
  return RedirectAfterChange(ctx, AdminQuery(ctx, std::min(ctx.position, ctx.recordCount)),
                             done, FollowOn::kAdministration);
}

}  // namespace

namespace {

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

// The book's settings first, then its welcome record as record 1. Settings
// that cannot be saved leave no book behind: the page says so.
Response CreateBook(RequestContext& ctx) {
  LoadedSettings settings = SettingsInForce(ctx);
  settings.book.smtpAlertLevel = 0;
  settings.book.host = BindsToHost(ctx) ? ctx.httpHost : std::string(kAnyHost);
  std::vector<IniWrite> writes = SavedBookWrites(ctx.bookSection, settings);
  writes.push_back({ctx.bookSection, std::string(kLockedKey), "False"});
  // The count is the data file's on every request; RecordCount is written
  // here alone, for the administrator to read: the welcome entry below
  // is the new book's one entry.
  writes.push_back({ctx.bookSection, std::string(kRecordCountKey), "1"});
  if (WriteFailure failure = SaveIniBatch(ctx.settingsPath, writes);
      failure != WriteFailure::kNone) {
    return ReportSettingsNotSaved(ctx, failure);
  }
  ctx.book.locked = false;
  const Appended welcome = StoreOf(ctx).Append(WelcomeRecord(CurrentTime()));
  if (welcome.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, welcome.status, "the new book could not be started");
  }
  ctx.recordCount = welcome.number;
  return RedirectAfterChange(ctx, "book=" + ctx.bookName + "&pos=1", "created", FollowOn::kGuestbook);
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

constexpr std::array<ListEditor, 3> kListEditors = {{
    {ListFile::kBlockList, &RequestContext::blockListPath, "Edit IP Blockfile", "blockfilter",
     "Error updating IP blockfilter file", "Error submitting updated IP blockfilter data"},
    {ListFile::kKeywords, &RequestContext::keywordPath, "Edit SPAM Keywords", "keywords",
     "Error updating keyword file", "Error submitting updated keyword data"},
    {ListFile::kHoldWords, &RequestContext::holdWordPath, "Edit Hold Words", "holdwords",
     "Error updating hold list file", "Error submitting updated hold list data"},
}};

const ListEditor& EditorOf(ListFile list) {
  for (const ListEditor& editor : kListEditors) {
    if (editor.list == list) return editor;
  }
  return kListEditors.front();
}

EditorPageValues EditorValuesOf(RequestContext& ctx, const ListEditor& editor) {
  EditorPageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.cssHref = ctx.cssHref;
  page.bookName = ctx.bookName;
  page.tableWidth = ctx.book.tableWidth;
  page.website = std::string(kProductWebsite);
  FileContent list;
  if (ReadFileContent(ctx.*editor.path, list) == 1) page.listText = std::move(list.bytes);
  page.heading = std::string(editor.heading);
  page.actionWord = std::string(editor.actionWord);
  page.headers = ctx.headers;
  page.token = AdminFormToken(ctx, editor.actionWord);
  return page;
}

SetupPageValues SetupValuesOf(RequestContext& ctx) {
  SetupPageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.cssHref = ctx.cssHref;
  page.bookName = ctx.bookName;
  page.website = std::string(kProductWebsite);
  page.settings = SettingsInForce(ctx);
  page.headers = ctx.headers;
  page.token = AdminFormToken(ctx, "setup");
  return page;
}

// The setup page again, with why the form sent was not saved.
Response ShowSetupAgain(RequestContext& ctx, std::vector<std::string> problems) {
  SetupPageValues page = SetupValuesOf(ctx);
  page.problems = std::move(problems);
  return ShowSetupPage(ctx.out, page);
}

}  // namespace

// The list is saved as it was posted, line ends and all, once CheckListText
// has vetted it. A post that cannot be saved gets its message, and the
// administration view in the same response.
Response EditListFile(RequestContext& ctx, ListFile list) {
  const ListEditor& editor = EditorOf(list);
  if (!IsPostRequest(ctx)) return ShowEditorPage(ctx.out, EditorValuesOf(ctx, editor));
  if (StepResult end = ReadRequestForm(ctx)) return *end;
  std::optional<std::string> text = ctx.form.Field(kTextField);
  if (!text) {
    ShowErrorBeforeView(ctx, editor.missingField);
  } else if (ListTextCheck checked = CheckListText(*text); !checked.accepted) {
    ShowErrorBeforeView(ctx, checked.message);
  } else if (!SaveTextFile(ctx.*editor.path, checked.text, true)) {
    ShowErrorBeforeView(ctx, editor.writeFailure);
  } else {
    return RedirectAfterChange(ctx, AdminQuery(ctx, ctx.recordCount), editor.actionWord,
                               FollowOn::kAdministration);
  }
  return ShowAdministration(ctx);
}

// The page after a save shows the book with its new values; a save that did
// not reach the disk says so and changes nothing.
Response SaveSetup(RequestContext& ctx) {
  LoadedSettings settings = SettingsInForce(ctx);
  if (StepResult end = ReadRequestForm(ctx)) return *end;
  std::vector<std::string> problems = ReadSetupForm(ctx.form.body, ctx.form.boundary, settings);
  if (!problems.empty()) return ShowSetupAgain(ctx, std::move(problems));
  if (WriteFailure failure = SaveBookSettings(ctx.settingsPath, ctx.bookSection, settings);
      failure != WriteFailure::kNone) {
    return ReportSettingsNotSaved(ctx, failure);
  }
  ShowSavedValues(ctx, settings);
  return RedirectAfterChange(ctx, AdminQuery(ctx, ctx.position), "saved", FollowOn::kAdministration);
}

Response ShowSetup(RequestContext& ctx) { return ShowSetupPage(ctx.out, SetupValuesOf(ctx)); }



// Only the post of the administration page's own form changes anything; the
// address alone, followed as a link, shows the administration page. The
// switch is the administrator's alone: nothing else in the program sets or
// clears it.
namespace {

// Takes the book offline or back online, then shows the administration view.
Response SetLocked(RequestContext& ctx, bool lock) {
  if (!IsPostRequest(ctx)) return ShowAdministration(ctx);
  const WriteFailure failure = SaveIniBatch(
      ctx.settingsPath, {{ctx.bookSection, std::string(kLockedKey), std::string(IniFlagText(lock))}});
  if (failure != WriteFailure::kNone) return ReportSettingsNotSaved(ctx, failure);
  ctx.book.locked = lock;
  return RedirectAfterChange(ctx, AdminQuery(ctx, ctx.position), lock ? "locked" : "unlocked",
                             FollowOn::kAdministration);
}

}  // namespace

Response LockBook(RequestContext& ctx) { return SetLocked(ctx, true); }

Response UnlockBook(RequestContext& ctx) { return SetLocked(ctx, false); }

Response DeleteOneEntry(RequestContext& ctx) {
  return IsConfirmedPost(ctx) ? DeleteEntry(ctx) : AskForDeletion(ctx);
}

Response DeleteSelectedEntries(RequestContext& ctx) {
  return IsConfirmedPost(ctx) ? DeleteSelected(ctx) : AskForSelectedDeletion(ctx);
}

StepResult RefuseNewBookWhenDisabled(RequestContext& ctx) {
  if (ctx.program.allowNewBooks) return kGoOn;
  return RefuseClient(ctx, kCreateDisabledEvent, ctx.userAgent,
                      Format(kCreateDisabledFormat, ctx.bookName), 1, kNotFound);
}

// Nothing is written before the creation is confirmed: an administrator who
// opens an unknown book and cancels leaves the settings file as it was. A
// book whose section names its data file starts from no records; its first
// view then writes the welcome record.
std::optional<Response> StartNewBook(RequestContext& ctx) {
  ctx.recordCount = 0;
  if (IsConfirmedPost(ctx)) return CreateBook(ctx);
  if (ctx.dataFileNamed) return std::nullopt;
  // Cancel leaves for the site's front page: the book is not there to go back to.
  return AskForConfirmation(ctx, Format(kCreateConfirmFormat, ctx.dataPath, ctx.bookName),
                            "create", {});
}

}  // namespace vellumo
