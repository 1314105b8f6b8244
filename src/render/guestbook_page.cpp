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
void PrintFormOpening(const EntryFormValues& form) {
  EmitFormat("<form action=\"%s?book=%s", form.scriptName, form.bookName);
  if (!form.signature.empty()) EmitFormat("&sig=%s", form.signature);
  Emit("\" name=\"form\" method=\"post\" enctype=\"multipart/form-data\">\n");
}

// The token proves that the form came from this page, and when. The trap
// field is kept from people in every way a browser knows: the style sheet's
// class and, for a book whose own style sheet lacks that class, the same
// rules inline, moved off the page; aria-hidden keeps it from screen
// readers, tabindex from the keyboard, autocomplete from the browser's own
// filling in. It has no label: a page read without any style (a text
// browser) shows only a line asking to leave it empty.
void PrintHiddenFields(const EntryFormValues& form) {
  EmitFormat("<input type=\"hidden\" name=\"token\" value=\"%s\">\n", HtmlEscape(form.token));
  EmitFormat("<div class=\"hp\" aria-hidden=\"true\" style=\"position:absolute;left:-10000px;"
             "top:auto;width:1px;height:1px;overflow:hidden\">Leave this empty: "
             "<input type=\"text\" name=\"%s\" value=\"\" tabindex=\"-1\" autocomplete=\"off\" "
             "aria-hidden=\"true\"></div>\n",
             kHoneypotField);
}

void PrintLabelCell(std::string_view label) {
  EmitFormat("<td class=cellback width=\"%i\">%s</td>\n", kLabelCellWidth, label);
}

// An empty value leaves the field as the guestbook page has always shown it.
void PrintTextRow(std::string_view label, std::string_view field, std::string_view value,
                  int inputCellWidth) {
  Emit("<tr>\n");
  PrintLabelCell(label);
  EmitFormat("<td class=cellback width=\"%i\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" ",
             inputCellWidth, field, 30);
  if (!value.empty()) EmitFormat("value=\"%s\" ", HtmlEscape(value));
  Emit("/></td>\n");
  Emit("</tr>\n");
}

// "URLs are not allowed", or "URLs are  allowed" (two spaces) when they are.
void PrintAllowedHint(std::string_view lead, bool allowed) {
  Emit(lead);
  if (!allowed) Emit("not");
  Emit(" allowed");
}

// A browser drops one line break right after the textarea's opening tag, so
// a message that begins with one gets another in front of it.
void PrintMessageBox(const EntryFormValues& form, int inputCellWidth) {
  EmitFormat("<td class=cellback width=\"%i\"><textarea NAME=\"message\" COLS=\"%i\" ROWS=\"%i\" />",
             inputCellWidth, TextAreaColumns(form.tableWidth), 3);
  if (!form.message.empty() && (form.message[0] == '\n' || form.message[0] == '\r')) Emit("\n");
  Emit(HtmlEscape(form.message));
  Emit("</textarea></td>\n");
}

void PrintFormRows(const EntryFormValues& form) {
  const int inputCellWidth = InputCellWidth(form.tableWidth);
  PrintTextRow("Name", "name", form.name, inputCellWidth);
  PrintTextRow("Email (Optional)", "email", form.email, inputCellWidth);

  Emit("<tr>\n");
  PrintLabelCell("Message");
  PrintMessageBox(form, inputCellWidth);
  Emit("</tr>\n");

  Emit("<tr>\n");
  EmitFormat("<td class=cellback width=\"%i\" valign=\"middle\" align=\"center\">"
             "<input TYPE=\"submit\" VALUE=\" Submit \"/></td>\n",
             kLabelCellWidth);
  EmitFormat("<td class=cellback width=\"%i\" align=\"center\">", inputCellWidth);
  PrintAllowedHint("URLs are ", form.allowLinks);
  PrintAllowedHint("&nbsp;-&nbsp;HTML code is ", form.allowHTML);
  Emit("</td>\n");
  Emit("</tr>\n");
}

EntryFormValues EmptyFormOf(const GuestbookPageValues& page, TimeValue now) {
  EntryFormValues form;
  form.scriptName = page.scriptName;
  form.bookName = page.bookName;
  if (page.securePost) form.signature = MakePostSignature(now, page.signatureKey);
  form.token = page.token;
  form.tableWidth = page.tableWidth;
  form.allowLinks = page.allowLinks;
  form.allowHTML = page.allowHTML;
  return form;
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
  PrintPageHead(page.cssHref, page.title, "", page.rawCgi,
                page.scriptName + "?book=" + page.bookName + "&feed");
  Emit("<body class=pagebody>\n");
  Emit("<span class=css>\n");
  if (page.showFrame) {
    EmitFormat(page.recordCount == 1 ? "<fieldset><legend><b>%s (%i entry)</b></legend>\n"
                                     : "<fieldset><legend><b>%s (%i entries)</b></legend>\n",
               HtmlEscape(page.title),
               page.recordCount);
  }
  if (!page.notice.empty()) EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  PrintEntryForm(EmptyFormOf(page, now));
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

void PrintEntryForm(const EntryFormValues& form) {
  PrintFormOpening(form);
  PrintHiddenFields(form);
  Emit("<div align=\"center\"><center>\n");
  PrintTableOpening(form.tableWidth);
  PrintFormRows(form);
  Emit("</table>\n");
}

void PrintEntryFormAgain(const EntryFormValues& form) {
  Emit("\n<span class=css>\n");
  PrintEntryForm(form);
  Emit("</center></div>\n</form>\n</span>\n</body>\n</html>\n");
  FlushOutput();
}

}  // namespace vellumo
