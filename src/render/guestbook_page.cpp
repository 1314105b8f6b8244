#include "render/guestbook_page.h"

#include "render/credit_line.h"
#include "render/geometry.h"
#include "render/page.h"
#include "render/record_view.h"
#include "support/signature.h"
#include "support/time_format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The form's action names the book and, when posts must be signed, carries
// the signature of the day the page was made.
void PrintFormOpening(const GuestbookPageValues& page, TimeValue now) {
  EmitFormat("<form action=\"%s?book=%s", page.scriptName, page.bookName);
  if (page.securePost) EmitFormat("&sig=%s", MakePostSignature(now, page.signatureKey));
  Emit("\" name=\"form\" method=\"post\" enctype=\"multipart/form-data\">\n");
}

void PrintLabelCell(std::string_view label) {
  EmitFormat("<td class=cellback width=\"%i\">%s</td>\n", kLabelCellWidth, label);
}

void PrintTextRow(std::string_view label, std::string_view field, int inputCellWidth) {
  Emit("<tr>\n");
  PrintLabelCell(label);
  EmitFormat("<td class=cellback width=\"%i\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" />"
             "</td>\n",
             inputCellWidth, field, 30);
  Emit("</tr>\n");
}

// "URLs are not allowed", or "URLs are  allowed" (two spaces) when they are.
void PrintAllowedHint(std::string_view lead, bool allowed) {
  Emit(lead);
  if (!allowed) Emit("not");
  Emit(" allowed");
}

void PrintFormRows(const GuestbookPageValues& page) {
  const int inputCellWidth = InputCellWidth(page.tableWidth);
  PrintTextRow("Name", "name", inputCellWidth);
  PrintTextRow("Email (Optional)", "email", inputCellWidth);

  Emit("<tr>\n");
  PrintLabelCell("Message");
  EmitFormat("<td class=cellback width=\"%i\"><textarea NAME=\"message\" COLS=\"%i\" ROWS=\"%i\" />"
             "</textarea></td>\n",
             inputCellWidth, TextAreaColumns(page.tableWidth), 3);
  Emit("</tr>\n");

  Emit("<tr>\n");
  EmitFormat("<td class=cellback width=\"%i\" valign=\"middle\" align=\"center\">"
             "<input TYPE=\"submit\" VALUE=\" Submit \"/></td>\n",
             kLabelCellWidth);
  EmitFormat("<td class=cellback width=\"%i\" align=\"center\">", inputCellWidth);
  PrintAllowedHint("URLs are ", page.allowLinks);
  PrintAllowedHint("&nbsp;-&nbsp;HTML code is ", page.allowHTML);
  Emit("</td>\n");
  Emit("</tr>\n");
}

void PrintFooter(const GuestbookPageValues& page) {
  Emit("<div class=menu>");
  EmitFormat("<small>%s", CreditLine());
  // The help link names the book as bookname, which the request does not
  // read: the help index shown is the default book's.
  if (!page.helpIndex.empty()) {
    EmitFormat(" - <a href=\"%s?bookname=%s&helpindex\">Help</a>", page.scriptName,
               page.bookName);
  }
  EmitFormat(" - <a href=\"%s\" target=\"_blank\">Vellumo Website</a>", page.website);
  // The small text ends with the administration link; without it the
  // closing div ends it, as browsers have always read this footer.
  if (page.showAdminLink) {
    EmitFormat(" - <a href=\"%s?book=%s&admin&pos=%i\">Administration Page</a></small>\n",
               page.scriptName, page.bookName, page.recordCount);
  }
  Emit("</div>");
}

}  // namespace

void ShowGuestbookPage(const GuestbookPageValues& page) {
  // Read once, before anything is printed: the signature is that of the
  // moment the page was made.
  const TimeValue now = CurrentTime();
  PrintPageHead(page.cssHref, page.title, "", page.rawCgi);
  Emit("<body class=pagebody>\n");
  Emit("<span class=css>\n");
  if (page.showFrame) {
    EmitFormat("<fieldset><legend><b>%s (%i entries)</b></legend>\n", HtmlEscape(page.title),
               page.recordCount);
  }
  PrintFormOpening(page, now);
  Emit("<div align=\"center\"><center>\n");
  PrintTableOpening(page.tableWidth);
  PrintFormRows(page);
  Emit("</table>\n");
  Emit("</center><br>\n\n");
  Emit("</span>\n");

  PrintPageMenu(page.scriptName, page.bookName, page.recordCount, page.recordsPerPage,
                page.position, page.showFrame);
  ShowRecords(page.records, page.recordCount, page.tableWidth, page.allowLinks, page.allowHTML,
              page.showAddresses ? AddressRow::kShown : AddressRow::kHidden);
  PrintPageMenu(page.scriptName, page.bookName, page.recordCount, page.recordsPerPage,
                page.position, page.showFrame);

  PrintFooter(page);
  Emit("</center></div>\n</form>\n");
  if (page.showFrame) Emit("</fieldset>\n");
  Emit("</body>\n</html>\n");
  FlushOutput();
}

}  // namespace vellumo
