#pragma once
// The request driver: one run of the program answers one request. Start-up
// fills a RequestContext from the executable's location, the query and the
// CGI environment; routing completes it and decides what the request may do;
// one action (viewing, posting or administration) answers it.
//
// Every step either lets the run go on or ends it with an exit status, which
// goes back up to main: nothing calls exit. A step that ends the run has
// already printed the whole answer.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/product.h"
#include "settings/settings.h"
#include "store/maintenance.h"

namespace vellumo {

struct RequestContext {
  // Every path derives from the executable's directory, which ends in '/'
  // unless it is empty (files relative to the working directory).
  std::string programDirectory;
  std::string settingsPath;
  std::string blockListPath;
  std::string keywordPath;
  std::string tempDirectory;
  std::string bookName{kProductName};     // URL-decoded, letters and digits only
  std::string bookSection{kProductName};  // the book parameter exactly as received
  std::string dataPath;
  std::string logPath;
  std::string cssHref;  // an address on the web server, not a file path

  // CGI values; an absent variable reads as the empty text.
  std::string clientAddress;  // never empty once start-up is through
  std::string httpHost;
  bool hasHttpHost = false;  // HTTP_HOST absent is not the same as empty
  std::string scriptName;
  std::string userAgent;
  std::string queryString;
  std::string requestMethod;  // an absent method is not POST
  std::string countryCode;
  std::string countryName;

  int recordCount = 0;
  int position = 0;  // 1-based record number a page is anchored at
  // Derived from TableWidth once the settings are read.
  int inputCellWidth = 500;
  int textAreaColumns = 55;

  // The RawCGI setting; off until the settings are read.
  bool rawCgi = false;

  // Bytes of a POST body the form reader has taken from standard input; the
  // rest is dropped once the answer is out.
  std::size_t postBodyBytesRead = 0;

  std::string messageText;  // the error, refusal or confirmation being shown
  std::string eventName;    // the event being written to the log
  // The list files found damaged and put on record in this request.
  std::vector<std::string> damagedListsLogged;

  // The settings in force for the book, once routing has read them.
  ProgramSettings program;
  BookSettings book;
  bool dataFileNamed = false;  // the book's section names its own DataFile
};

// Nothing: the run goes on. A value: the run ends with that exit status, 0
// after a page or a benign refusal, 1 after refusing a bad request or client.
using StepResult = std::optional<int>;
inline constexpr StepResult kGoOn = std::nullopt;

// Shows the error page with the message (cut to the message limit) and gives
// the status to end the run with.
int EndWithError(RequestContext& ctx, std::string_view message, int status);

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
                 std::string_view message, int status);

// The book's data file, settings file and section, as the store needs them.
BookFiles BookFilesOf(const RequestContext& ctx);

// Whether the request came as a POST (the method compared without regard to
// case).
bool IsPostRequest(const RequestContext& ctx);

// Whether the request confirms a deletion or a new book: the query's
// `confirm` is "yes" (in any case) and the request is a POST, as the
// confirmation page sends it. A link or an address that carries
// "confirm=yes" only brings the confirmation page back.
bool IsConfirmedPost(const RequestContext& ctx);

// Start-up: derives every path from the executable's path, parses the query,
// answers a console start and `help`, insists on a client address and settles
// the book. Nothing when the run goes on; else the exit status to end with,
// the answer already printed.
std::optional<int> StartUp(RequestContext& ctx, std::string_view executablePath);

// Runs one request and returns the process's exit status: 0 after a page or
// a benign refusal, 1 after refusing a bad request or client.
int RunRequest(int argc, char** argv);

}  // namespace vellumo
