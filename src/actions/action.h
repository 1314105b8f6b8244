#pragma once
// What every action and the driver share: the request's context, the
// answer an action gives back, and the helpers an action ends a run with.
// The driver (driver/) fills the context from the executable's location, the
// query, the CGI environment and the settings, decides which action answers
// the request and lets it through its guards; one action (actions/) then
// answers it.
//
// Every step either lets the run go on or ends it with an exit status, which
// goes back up to main: nothing calls exit. A step that ends the run has
// already printed the whole answer.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgi/cgi_request.h"
#include "cgi/form.h"
#include "platform/data_file.h"
#include "render/answer_headers.h"
#include "support/product.h"
#include "settings/settings.h"
#include "store/book_store.h"
#include "store/pending_store.h"
#include "text/output.h"

namespace vellumo {

// A form posted as multipart/form-data: read from standard input once, by
// whichever step needs it first.
struct RequestForm {
  bool read = false;
  std::string body;
  std::string boundary;

  // The named field's value: nothing when the form has no such field.
  std::optional<std::string> Field(std::string_view name) const;
};

struct RequestContext {
  RequestContext(const CgiRequest& request, Output& out) : request(request), out(out) {}

  // What the web server handed over, and where the answer goes.
  const CgiRequest& request;
  Output& out;

  // Every path derives from the executable's directory, which ends in '/'
  // unless it is empty (files relative to the working directory).
  std::string programDirectory;
  std::string settingsPath;
  std::string blockListPath;
  std::string keywordPath;
  std::string holdWordPath;  // the hold list of a moderated book
  std::string tempDirectory;
  std::string bookName{kProductName};     // URL-decoded, letters and digits only
  std::string bookSection{kProductName};  // the section of the book: always its decoded name
  std::string dataPath;
  std::string logPath;      // where this request's events go
  std::string bookLogPath;  // the book's own log, as its settings name it
  std::string cssHref;  // an address on the web server, not a file path

  // CGI values; an absent variable reads as the empty text.
  // REMOTE_ADDR, never empty once start-up is through; once the settings
  // are read, the client named by a trusted proxy (TrustedProxies).
  std::string clientAddress;
  std::string httpHost;
  std::string scriptName;
  std::string userAgent;
  std::string queryString;
  std::string countryCode;
  std::string countryName;

  int recordCount = 0;
  int position = 0;  // 1-based record number a page is anchored at

  // What the header lines of the answer depend on: RawCGI, FrameAncestors
  // and the style sheet's origin once the settings are read (the defaults
  // until then), and whether it is an administration answer.
  AnswerHeaders headers;
  // A guarded action's address and host checks have let the request
  // through: the answer is the administration's, and its error pages lead
  // back there.
  bool administration = false;

  // Bytes of a POST body the form reader has taken from standard input; the
  // rest is dropped once the answer is out.
  std::size_t postBodyBytesRead = 0;

  std::string messageText;  // the error, refusal or confirmation being shown
  // The word a post sends the guestbook page on with ("posted", "held"),
  // when that page follows in the same answer; may be empty.
  std::string postedWord;
  // The list files found damaged and put on record in this request.
  std::vector<std::string> damagedListsLogged;

  // The request's form post, once a step has read it.
  RequestForm form;
  // The site secret, read (or made) the first time a form token needs it.
  std::optional<std::string> siteSecret;
  bool siteSecretLooked = false;

  // The settings in force for the book, once routing has read them.
  ProgramSettings program;
  BookSettings book;
  bool dataFileNamed = false;  // the book's section names its own DataFile
};

// The HTTP status an error page answers with, and for a page that asks the
// client to come back, after how many seconds.
struct HttpAnswer {
  int status = 200;
  int retryAfterSeconds = 0;
};
inline constexpr HttpAnswer kBadRequest{400, 0};    // a request that cannot be read or used
inline constexpr HttpAnswer kForbidden{403, 0};     // a client that may not do what it asked
inline constexpr HttpAnswer kNotFound{404, 0};      // no such book, record or file
inline constexpr HttpAnswer kTooLarge{413, 0};      // a body above MaxBodyBytes, left unread
inline constexpr HttpAnswer kServerError{500, 0};   // the program could not do its part
inline constexpr HttpAnswer kOffline{503, 600};     // the administrator took the book offline
inline constexpr HttpAnswer kBusy{503, 5};          // another request holds the book
inline constexpr HttpAnswer kNoStorage{507, 0};     // the disk is full

// The page that follows a change in the same answer where no header lines
// may be printed (SendHeader off), and the page an action leaves the
// answer to after its own error page: the driver runs the action that
// shows it (driver/routes.cpp, kFollowOns). Actions never call each other.
enum class FollowOn { kNone, kAdministration, kGuestbook, kQueue, kDecisionLink };

// What an action gives back to the driver: the exit status of the answer it
// printed, and the page that follows in the same answer, if any.
struct Response {
  // An exit status alone: the answer is complete.
  Response(int exitStatus) : exitStatus(exitStatus) {}  // NOLINT: a status is a response
  Response(int exitStatus, FollowOn then) : exitStatus(exitStatus), then(then) {}
  int exitStatus = 0;
  FollowOn then = FollowOn::kNone;
};

// Nothing: the run goes on. A value: the run ends with that exit status, 0
// after a page or a benign refusal, 1 after refusing a bad request or client.
using StepResult = std::optional<int>;
inline constexpr StepResult kGoOn = std::nullopt;

// Shows the error page with the message (cut to the message limit) and the
// answer's status. Its "Go Back" leads to the administration page in an
// administration answer, else to the book's page while the book has one to
// show (it exists and is online); before the request's script is known,
// only "Home" is offered.
void ShowErrorPage(RequestContext& ctx, std::string_view message, HttpAnswer answer,
                   bool sendErrorHeaders = true);

// Shows the error page and gives the status to end the run with.
int EndWithError(RequestContext& ctx, std::string_view message, int status,
                 HttpAnswer answer = {});

// Writes the event to the book's log with the client's address and the
// detail; true when the line was written.
bool LogRequestEvent(RequestContext& ctx, std::string_view eventName, std::string_view detail);

// Puts on record that a list file holds a runaway line, which its reader
// skipped: the event "List-Damaged" with the list's path, once per list and
// request. The request goes on.
void LogDamagedList(RequestContext& ctx, const std::string& listPath);

// A refusal of the client or of what it sent: the event goes to the book's
// log, then the error page ends the run with status.
int RefuseClient(RequestContext& ctx, std::string_view eventName, std::string_view detail,
                 std::string_view message, int status, HttpAnswer answer = {});

// The default book's log beside the program: where events go that belong to
// no book yet (a bad book name, a book that does not exist).
std::string DefaultLogPath(const RequestContext& ctx);

// The owner of the book's data file: the one place actions reach the book
// through.
BookStore StoreOf(const RequestContext& ctx);

// The book's held entries (its pending file).
PendingStore PendingOf(const RequestContext& ctx);

// Finishes an interrupted approval, and drops the held entries that waited
// longer than the book allows, with one event ("Held-Expired") for them all.
void TidyHeldEntries(RequestContext& ctx);

// Takes in a rewrite that deleted entries: the error page when it failed
// (notDeleted says what was not done), else nothing after the new count is
// in place and an "Admin-Deletion" event is logged for each entry deleted.
StepResult TakeDeletion(RequestContext& ctx, const Deletion& deletion, std::string_view notDeleted);

// The post ledger's folder beside the settings file, ending in '/'.
std::string PostLedgerFolder(const RequestContext& ctx);

// The query of the book's list of held entries.
std::string QueuePageQuery(const RequestContext& ctx);

// The page for a store operation that did not go through: the book busy
// (another request's rewrite outlasted the wait: "try again", status 0, the
// event "Book-Busy"), the disk full (named as such, with what could not be
// saved, the event "Disk-Full", status 1), the data file unreadable
// ("Cannot open datafile", status 1). Returns the exit status.
int AnswerStoreTrouble(RequestContext& ctx, StoreStatus status, std::string_view what);

// A settings change that could not be saved: the error page says so (and
// names a full disk), with the event "Settings-Not-Saved"; status 1.
int ReportSettingsNotSaved(RequestContext& ctx, WriteFailure failure);

// After a change, the answer sends the browser on (303) to the page that
// shows the result, with `done` naming the change for its one-line notice,
// so that a reload or Back never repeats the change. query is the page's
// query ("book=Family&admin&pos=3"). Where no header lines may be printed
// (SendHeader off), the page that shows the result follows at once instead.
Response RedirectAfterChange(RequestContext& ctx, std::string_view query, std::string_view done,
                             FollowOn show);

// Whether the request came as a POST (the method compared without regard to
// case).
bool IsPostRequest(const RequestContext& ctx);

// Whether the request confirms a deletion or a new book: the query's
// `confirm` is "yes" (in any case) and the request is a POST, as the
// confirmation page sends it. A link or an address that carries
// "confirm=yes" only brings the confirmation page back.
bool IsConfirmedPost(const RequestContext& ctx);

// Reads the posted form into ctx.form, unless a step already has. A body
// that cannot be read ends the run with its message on the error page,
// status 0 and no event: it is a broken request, not a refused client. A
// body above MaxBodyBytes is answered 413 without being read.
StepResult ReadRequestForm(RequestContext& ctx);

// The status of the error page for a body that could not be taken: 413 for
// one above MaxBodyBytes, else the one given.
HttpAnswer AnswerForUnreadBody(PostBodyStatus status, HttpAnswer otherwise);

// The site secret that signs the forms, read (or made) once per request;
// null when it cannot be had.
const std::string* SiteSecretOf(RequestContext& ctx);

// A form token for an administrative action on this book ("lock",
// "delete", "setup", ...), for the form that asks for it. Empty when the site
// secret cannot be had; such a form is then refused when it comes back.
std::string AdminFormToken(RequestContext& ctx, std::string_view action);

// A form token for the book's entry form, signed for the book and the
// client's network (PostFormPurpose); empty when the site secret cannot be
// had.
std::string PostFormToken(RequestContext& ctx);

// The confirmation page of an action, which asks before anything changes.
// Its form carries the token of the action it confirms and sends the query
// back with what the query lacks (extra) and "&confirm=yes", with the
// hidden fields given; its Cancel link leads to the page of cancelQuery
// (the site's front page when it is empty). Prints the whole answer;
// returns the exit status.
int AskForConfirmation(RequestContext& ctx, std::string_view message, std::string_view action,
                       std::string_view cancelQuery, std::string_view extra = {},
                       std::vector<std::pair<std::string, std::string>> fields = {});

// The query of the book's administration page: where a cancelled
// confirmation, the setup page and an error of the administration lead back.
std::string AdminPageQuery(const RequestContext& ctx);

}  // namespace vellumo
