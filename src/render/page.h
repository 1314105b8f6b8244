#pragma once
// What comes before the HTML of every response (the header lines and when each
// is printed), the head of a full page, the error page, the in-page error
// message and the help page. Everything leaves through the request's Output (text/output.h).
#include <string_view>

#include "render/answer_headers.h"
#include "support/product.h"
#include "text/output.h"
#include "text/translation.h"

namespace vellumo {

// The language the pages are written in: English, until a setting picks one.
// Every page's lang attribute and every text a renderer looks up (Tr) take
// it from here, so that the setting has one place to reach.
inline Language PageLanguage() { return Language{}; }

// Header lines are printed only while out.sendHeader is on: the SendHeader
// setting, read into it when the settings are loaded (on until then), and
// off once a page printed them and another follows in the same answer.

// The kinds of response, each with its own header rule.
enum class ResponseKind {
  kPage,       // a page opened by PrintPageHead, and the confirmation page
  kErrorPage,  // PrintErrorPage
  kHelpPage,   // ?help, answered before the settings are read
  kHelpIndex,  // the administrator's help index file, copied to the client
};

// Prints the header lines for a response of this kind and flushes them (the
// help index is not flushed): the status, the content type, then the
// security lines (render/answer_headers.h). The content type names the
// pages' character set, windows-1252, on every kind but the help index, the
// administrator's own file. status, sendErrorHeaders and retryAfterSeconds
// matter only for an error page: 400, 403, 404, 413, 500, 503 and 507 go out as
// "Status: 403 Forbidden" (under RawCGI as the first line, "HTTP/1.0 403
// Forbidden"), with a Retry-After line when retryAfterSeconds is above 0;
// 406 with sendErrorHeaders gives "Status: 406 Not Acceptable" unless RawCGI
// is on (which prints "HTTP/1.0 200 OK", as for 200).
void PrintResponseHeader(Output& out, ResponseKind kind, const AnswerHeaders& headers,
                         int status = 200, bool sendErrorHeaders = true, int retryAfterSeconds = 0);

// The whole answer that sends the browser on to location with "303 See
// Other": its header lines and a page with a link there, for a client that
// does not follow by itself.
void PrintRedirect(Output& out, const AnswerHeaders& headers, std::string_view location);

// Opens an HTML document: the document type (browsers then lay the page out
// by today's rules, not in their old quirks mode), the html element with the
// pages' language (screen readers pick their voice by it), then the lines
// that open every head: the character set and the viewport, so that a phone
// shows the page at its own width.
void PrintDocumentOpening(Output& out);

// The closing tags of a page whose body holds one main element, the frame
// every page's content stands in.
inline constexpr std::string_view kPageEnd = "</main>\n</body>\n</html>\n";

// The header and the HTML head of a full page. An empty cssHref leaves out the
// style-sheet link; an empty subtitle adds nothing to the title.
// feedHref, when not empty, is the address of the book's Atom feed, which
// the head names for browsers and feed readers.
void PrintPageHead(Output& out, std::string_view cssHref, std::string_view title, std::string_view subtitle,
                   const AnswerHeaders& headers, std::string_view feedHref = {});

struct ErrorPageValues {
  std::string_view message;   // a finished HTML fragment, printed unchanged
  std::string_view cssHref;
  std::string_view backHref;  // where "Go Back" leads; empty: the page has no such link
  int status = 200;           // see PrintResponseHeader
  bool sendErrorHeaders = true;
  int retryAfterSeconds = 0;
};

// An error page around the message, with the status of the failure. Its
// closing tags wait in out.pageEnd: the form once more follows a refused
// post inside the same page, and the answer's end (FinishAnswer) closes it.
void PrintErrorPage(Output& out, const AnswerHeaders& headers, const ErrorPageValues& page);

// The error body alone, inside a page that has already begun, with its "Go
// Back" link to backHref (none when it is empty) and its "Home" link; then
// flushes. The message is the heading, at headingLevel (1 on an error
// page, 2 inside another page).
void PrintErrorMessage(Output& out, std::string_view message, std::string_view backHref,
                       int headingLevel = 2);

// Prints what closes the page still open (out.pageEnd), if any, and
// flushes: the end of every answer.
void FinishAnswer(Output& out);


// The hidden field that carries a form's signed token back.
void PrintTokenField(Output& out, std::string_view token);

// The help page from the banner lines and the website address. The caller
// ends the run with status 0 after it.
void ShowHelpPage(Output& out, const BannerTable& bannerLines, std::string_view website);

}  // namespace vellumo
