#include "render/page.h"

#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Read into this flag when the settings are loaded; every page before that
// sees the built-in default.
bool gSendHeader = true;

constexpr std::string_view kStatusLine = "HTTP/1.0 200 OK\n";
constexpr std::string_view kNotAcceptableLine = "Status: 406 Not Acceptable\n";
constexpr std::string_view kContentTypeLines = "Content-type: text/html\n\n";

}  // namespace

void SetSendHeader(bool on) { gSendHeader = on; }
bool SendHeader() { return gSendHeader; }

// The help page is shown before the settings are read, so RawCGI is never
// consulted for it; the help index ignores SendHeader, because the
// administrator's file needs its content type whatever the server passes on.
void PrintResponseHeader(ResponseKind kind, bool rawCgi, int status, bool sendErrorHeaders) {
  if (kind != ResponseKind::kHelpIndex && !gSendHeader) return;
  if (rawCgi && kind != ResponseKind::kHelpPage) {
    Emit(kStatusLine);
  } else if (kind == ResponseKind::kErrorPage && status == 406 && sendErrorHeaders) {
    Emit(kNotAcceptableLine);
  }
  Emit(kContentTypeLines);
  if (kind != ResponseKind::kHelpIndex) FlushOutput();
}

void PrintPageHead(std::string_view cssHref, std::string_view title, std::string_view subtitle,
                   bool rawCgi) {
  PrintResponseHeader(ResponseKind::kPage, rawCgi);
  Emit("<html>\n<head>\n");
  if (!cssHref.empty()) {
    EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
               HtmlEscape(cssHref));
  }
  Emit("<link rel=\"shortcut icon\" href=\"/favicon.ico\">\n");
  // The title and the style sheet address are settings that a book's setup
  // page changes; they are shown as text, never as markup, so whoever may
  // set up one book cannot put script on pages the main administrator opens.
  EmitFormat("<title>Vellumo - %s", HtmlEscape(title));
  if (!subtitle.empty()) EmitFormat(" - %s", subtitle);
  EmitFormat("</title>\n<meta name=\"GENERATOR\" content=\"Vellumo %s\">\n", kProductVersion);
  Emit("<META NAME=\"ROBOTS\" CONTENT=\"NOINDEX, NOFOLLOW\">\n");
  Emit("</head>\n\n");
}

void PrintErrorPage(std::string_view message, std::string_view cssHref, bool rawCgi, int status,
                    bool sendErrorHeaders) {
  PrintResponseHeader(ResponseKind::kErrorPage, rawCgi, status, sendErrorHeaders);
  Emit("<html><head>");
  Emit("<title>Vellumo - Error Message</title>\n");
  // Printed even when the address is empty, so the page's shape never changes.
  EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
             HtmlEscape(cssHref));
  Emit("</head><body>\n");
  PrintErrorMessage(message);
  FlushOutput();
}

void PrintErrorMessage(std::string_view message) {
  Emit("<font face=\"arial\">");
  EmitFormat("<br><br><center><h3><b>%s</b></h3></center>", message);
  Emit("<center><b><a href=\"javascript:history.back()\">Go Back</a>&nbsp;&nbsp;&nbsp;&nbsp;"
       "<a href=\"/\">Home</a></b></center></font>");
  FlushOutput();
}

void ShowHelpPage(const BannerTable& bannerLines, std::string_view website) {
  PrintResponseHeader(ResponseKind::kHelpPage, false);
  Emit("<html><head></head><body>");
  Emit("<table bgcolor=\"#000000\" bordercolor=\"#808080\"><td>\n");
  Emit("<font face=\"Arial\">\n");
  Emit("<span style=\"background-color: rgb(0,0,255); color: rgb(255,255,255)\">\n");
  EmitFormat("<b>Vellumo: %s (CGI-mode) %s, %s&nbsp;<br><br></span></b>\n", kProductVersion,
             kMakerCredit, kReleaseDate);
  Emit("<font color=\"#C0C0C0\">\n");
  for (std::string_view line : bannerLines) EmitFormat("%s<br>\n", line);
  EmitFormat("<a href=\"%s\" target=\"_blank\">%s</a><br>\n", website, website);
  Emit("&nbsp;<br></font></td></table></body></html>");
  FlushOutput();
}

}  // namespace vellumo
