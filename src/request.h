#pragma once
// The request driver: one run of the program answers one request. Start-up
// fills a RequestContext from the executable's location, the query and the
// CGI environment; routing and one action read it afterwards.
#include <optional>
#include <string>
#include <string_view>

#include "render/product.h"
#include "settings/settings.h"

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
  std::string countryCode;
  std::string countryName;

  int recordCount = 0;
  int position = 0;  // 1-based record number a page is anchored at
  // Derived from TableWidth once the settings are read.
  int inputCellWidth = 500;
  int textAreaColumns = 55;

  // The RawCGI setting; off until the settings are read.
  bool rawCgi = false;

  std::string messageText;  // the error, refusal or confirmation being shown
  std::string eventName;    // the event being written to the log

  // The settings in force for the book, once routing has read them.
  ProgramSettings program;
  BookSettings book;
  bool dataFileNamed = false;  // the book's section names its own DataFile
};

// Start-up: derives every path from the executable's path, parses the query,
// answers a console start and `help`, insists on a client address and settles
// the book. Nothing when the run goes on; else the exit status to end with,
// the answer already printed.
std::optional<int> StartUp(RequestContext& ctx, std::string_view executablePath);

// Runs one request and returns the process's exit status: 0 after a page or
// a benign refusal, 1 after refusing a bad request or client.
int RunRequest(int argc, char** argv);

}  // namespace vellumo
