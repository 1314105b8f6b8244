#include "render/page.h"

#include <array>

#include "store/records.h"
#include "text/format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kStatusLine = "HTTP/1.0 200 OK\n";
constexpr std::string_view kNotAcceptableLine = "Status: 406 Not Acceptable\n";

// The statuses of error pages, with the words that go with them.
struct StatusText {
  int status;
  std::string_view reason;
};
constexpr std::array<StatusText, 7> kErrorStatuses = {{
    {400, "Bad Request"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {413, "Payload Too Large"},
    {500, "Internal Server Error"},
    {503, "Service Unavailable"},
    {507, "Insufficient Storage"},
}};

std::string_view ReasonOf(int status) {
  for (const StatusText& row : kErrorStatuses) {
    if (row.status == status) return row.reason;
  }
  return {};
}

// An error page tells clients, search engines and monitors that the request
// failed: its status goes out as the server's status line (under RawCGI, the
// program's own first line). A refused post's 406 keeps its older rules:
// only with SendErrorHeaders, and never under RawCGI.
void PrintErrorStatus(Output& out, bool rawCgi, int status, bool sendErrorHeaders, int retryAfterSeconds) {
  const std::string_view reason = ReasonOf(status);
  if (reason.empty()) {
    if (rawCgi) {
      out.Emit(kStatusLine);
    } else if (status == 406 && sendErrorHeaders) {
      out.Emit(kNotAcceptableLine);
    }
    return;
  }
  out.EmitFormat(rawCgi ? "HTTP/1.0 %i %s\n" : "Status: %i %s\n", status, reason);
  if (retryAfterSeconds > 0) out.EmitFormat("Retry-After: %i\n", retryAfterSeconds);
}
// Every page the program makes declares windows-1252, in its header line and
// in its head. Records, settings and list files hold 8-bit text, stored as
// browsers sent it, and a browser sends a form in the character set of the
// page that holds it (a character outside it as a character reference): so
// every existing file stays readable and new entries keep the same bytes.
constexpr std::string_view kPageContentTypeLine =
    "Content-type: text/html; charset=windows-1252\n";
// The help index is the administrator's own file, in whatever character set
// it was written: its header names no character set, so the file's own
// declaration (or the browser's guess) holds.
constexpr std::string_view kHelpIndexContentTypeLine = "Content-type: text/html\n";
// The end of the header lines.
constexpr std::string_view kHeaderEnd = "\n";

constexpr std::string_view kDocumentType = "<!DOCTYPE html>\n";
constexpr std::string_view kHeadOpeningLines =
    "<meta charset=\"windows-1252\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// The help page is answered before the book is known: it links the default
// book's style sheet, "/css/" + "Vellumo" + ".css".
constexpr std::string_view kHelpCssHref = "/css/Vellumo.css";

// The HTML head of a full page, which the help page wears too. The title and
// the style sheet address are settings that a book's setup page changes; they
// are shown as text, never as markup, so whoever may set up one book cannot
// put script on pages the main administrator opens.
void PrintHtmlHead(Output& out, std::string_view cssHref, std::string_view title, std::string_view subtitle,
                   std::string_view feedHref = {}) {
  PrintDocumentOpening(out);
  if (!cssHref.empty()) {
    out.EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
               HtmlEscape(cssHref));
  }
  out.Emit("<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n");
  if (!feedHref.empty()) {
    out.EmitFormat("<link rel=\"alternate\" type=\"application/atom+xml\" title=\"%s\" href=\"%s\">\n",
               HtmlEscape(title), HtmlEscape(feedHref));
  }
  out.EmitFormat("<title>Vellumo - %s", HtmlEscape(title));
  if (!subtitle.empty()) out.EmitFormat(" - %s", subtitle);
  out.EmitFormat("</title>\n<meta name=\"GENERATOR\" content=\"Vellumo %s\">\n", kProductVersion);
  out.Emit("<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n");
  out.Emit("</head>\n\n");
}

}  // namespace

// The help page is shown before the settings are read, so RawCGI is never
// consulted for it; the help index ignores SendHeader, because the
// administrator's file needs its content type whatever the server passes on.
void PrintResponseHeader(Output& out, ResponseKind kind, const AnswerHeaders& headers, int status,
                         bool sendErrorHeaders, int retryAfterSeconds) {
  if (kind != ResponseKind::kHelpIndex && !out.sendHeader) return;
  if (kind == ResponseKind::kErrorPage) {
    PrintErrorStatus(out, headers.rawCgi, status, sendErrorHeaders, retryAfterSeconds);
  } else if (headers.rawCgi && kind != ResponseKind::kHelpPage) {
    out.Emit(kStatusLine);
  }
  if (kind == ResponseKind::kHelpIndex) {
    out.Emit(kHelpIndexContentTypeLine);
    PrintSecurityLines(out, headers, AnswerContent::kAdministratorFile);
    out.Emit(kHeaderEnd);
    return;
  }
  out.Emit(kPageContentTypeLine);
  PrintSecurityLines(out, headers);
  out.Emit(kHeaderEnd);
  out.Flush();
}

// The page of a redirect is plain text in the pages' own character set; a
// browser never shows it.
void PrintRedirect(Output& out, const AnswerHeaders& headers, std::string_view location) {
  out.Emit(headers.rawCgi ? "HTTP/1.0 303 See Other\n" : "Status: 303 See Other\n");
  out.EmitFormat("Location: %s\n", location);
  out.Emit("Content-type: text/html\n");
  PrintSecurityLines(out, headers);
  out.Emit(kHeaderEnd);
  out.EmitFormat("<html><body><a href=\"%s\">Continue</a></body></html>\n", HtmlEscape(location));
  out.Flush();
}

// A page that follows another in the same answer (the administration view
// after an error) first closes the one still open.
void PrintDocumentOpening(Output& out) {
  if (!out.pageEnd.empty()) {
    out.Emit(out.pageEnd);
    out.pageEnd.clear();
  }
  out.Emit(kDocumentType);
  out.EmitFormat("<html lang=\"%s\">\n<head>\n", PageLanguage().row->htmlLang);
  out.Emit(kHeadOpeningLines);
}

void FinishAnswer(Output& out) {
  if (!out.pageEnd.empty()) {
    out.Emit(out.pageEnd);
    out.pageEnd.clear();
  }
  out.Flush();
}

void PrintPageHead(Output& out, std::string_view cssHref, std::string_view title, std::string_view subtitle,
                   const AnswerHeaders& headers, std::string_view feedHref) {
  PrintResponseHeader(out, ResponseKind::kPage, headers);
  PrintHtmlHead(out, cssHref, title, subtitle, feedHref);
}

void PrintErrorPage(Output& out, const AnswerHeaders& headers, const ErrorPageValues& page) {
  PrintResponseHeader(out, ResponseKind::kErrorPage, headers, page.status, page.sendErrorHeaders,
                      page.retryAfterSeconds);
  PrintDocumentOpening(out);
  out.Emit("<title>Vellumo - Error Message</title>\n");
  // Printed even when the address is empty, so the page's shape never changes.
  out.EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
             HtmlEscape(page.cssHref));
  out.Emit("</head>\n<body class=errorpage>\n<main>\n");
  PrintErrorMessage(out, page.message, page.backHref, 1);
  out.pageEnd = std::string(kPageEnd);
  out.Flush();
}

// "Go Back" is a link to the page the visitor came from, as the program
// knows it: the pages run no script, so the browser's own history is out of
// reach. The message is a finished HTML fragment, often of several
// paragraphs ("...<p>Please try again later"), which no heading element may
// hold: it stands in a block that says it is the heading.
void PrintErrorMessage(Output& out, std::string_view message, std::string_view backHref,
                       int headingLevel) {
  out.EmitFormat("<div class=errormessage>\n<div class=errortext role=\"heading\" aria-level=\"%i\">%s</div>\n",
                 headingLevel, message);
  out.Emit("<p class=errorlinks>");
  if (!backHref.empty()) {
    out.EmitFormat("<a href=\"%s\">Go Back</a>&nbsp;&nbsp;&nbsp;&nbsp;", HtmlEscape(backHref));
  }
  out.Emit("<a href=\"/\">Home</a></p>\n</div>\n");
  out.Flush();
}

namespace {

// What the help page tells a visitor about signing and about what becomes
// of an entry: true of every book, since the page is answered before any
// book's settings are read (so it names no setting's value). The limits are
// the record's fields.
void PrintVisitorHelp(Output& out, const Language& language) {
  out.EmitFormat("<h2>%s</h2>\n", Tr(language, "Signing a guestbook"));
  out.EmitFormat("<p>%s</p>\n<ul>\n",
                 Tr(language, "Fill in the form at the top of the book's page and press Submit. "
                              "The form says whether the book takes web addresses (URLs) and HTML "
                              "code in a message."));
  out.EmitFormat("<li>%s</li>\n",
                 Format(Tr(language, "Name: required. Up to %i characters are kept."),
                        static_cast<int>(kNameWidth)));
  out.EmitFormat("<li>%s</li>\n",
                 Format(Tr(language, "Email (Optional): an e-mail address, up to %i characters. "
                                     "When you give one, your name on the page becomes a link "
                                     "that writes to it, written so that address harvesters find "
                                     "none."),
                        static_cast<int>(kEmailWidth)));
  out.EmitFormat("<li>%s</li>\n</ul>\n",
                 Format(Tr(language, "Message: required. Up to %i characters are kept; a book "
                                     "takes only a few links in one message."),
                        static_cast<int>(kMessageWidth)));
  out.EmitFormat("<h2>%s</h2>\n", Tr(language, "What happens to what you write"));
  out.EmitFormat("<p>%s</p>\n",
                 Tr(language, "Your entry is shown publicly on the book's page: your name, the "
                              "date and time, and your message. A book may hold new entries back "
                              "until its administrator approves them; such an entry appears once "
                              "it is approved."));
  out.EmitFormat("<p>%s</p>\n",
                 Tr(language, "The book keeps the address your computer connected from (or only "
                              "its network) with your entry; visitors do not see it unless the "
                              "book shows addresses. The book's event log records it too, with "
                              "the date, the time and your browser's name, and keeps only its "
                              "latest events. The administrator can delete your entry, or erase "
                              "everything your e-mail or client address left in the book."));
}

}  // namespace

// The help page wears the head and the frame of every other page, so the
// style sheet lays it out like them: first what a visitor needs (how to
// sign, what becomes of an entry), then the banner's texts.
void ShowHelpPage(Output& out, const BannerTable& bannerLines, std::string_view website) {
  const Language language = PageLanguage();
  PrintResponseHeader(out, ResponseKind::kHelpPage, AnswerHeaders{});
  PrintHtmlHead(out, kHelpCssHref, "Help", "");
  out.Emit("<body class=pagebody>\n");
  out.Emit("<main class=css>\n");
  out.EmitFormat("<fieldset class=help><legend><h1>Vellumo: %s (CGI-mode) %s, %s</h1></legend>\n",
             kProductVersion, kMakerCredit, kReleaseDate);
  PrintVisitorHelp(out, language);
  out.Emit("<p class=banner>\n");
  for (std::string_view line : bannerLines) out.EmitFormat("%s<br>\n", line);
  out.EmitFormat("<a href=\"%s\" target=\"_blank\">%s</a>\n", website, website);
  out.Emit("</p>\n");
  out.Emit("</fieldset>\n");
  out.Emit(kPageEnd);
  out.Flush();
}

void PrintTokenField(Output& out, std::string_view token) {
  out.EmitFormat("<input type=\"hidden\" name=\"token\" value=\"%s\">", HtmlEscape(token));
}

}  // namespace vellumo
