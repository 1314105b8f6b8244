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
void PrintFormOpening(Output& out, const EntryFormValues& form) {
  out.EmitFormat("<form action=\"%s?book=%s", form.scriptName, form.bookName);
  if (!form.signature.empty()) out.EmitFormat("&sig=%s", form.signature);
  out.Emit("\" name=\"form\" method=\"post\" enctype=\"multipart/form-data\">\n");
}

// The token proves that the form came from this page, and when. The trap
// field is kept from people in every way a browser knows: the style sheet's
// class "hp" moves it off the page (the pages carry no style of their own,
// which their Content-Security-Policy would refuse); aria-hidden keeps it
// from screen readers, tabindex from the keyboard, autocomplete from the
// browser's own filling in. It has no label: a page read without any style
// (a text browser, or a book's own style sheet without the class) shows
// only a line asking to leave it empty.
void PrintHiddenFields(Output& out, const EntryFormValues& form) {
  PrintTokenField(out, form.token);
  out.Emit("\n");
  out.EmitFormat("<div class=\"hp\" aria-hidden=\"true\">Leave this empty: "
             "<input type=\"text\" name=\"%s\" value=\"\" tabindex=\"-1\" autocomplete=\"off\" "
             "aria-hidden=\"true\"></div>\n",
             kHoneypotField);
}

// Each field's label names it for screen readers and takes a click to the
// field; the field's id is its form name, which a page holds once.
void PrintLabelCell(Output& out, std::string_view label, std::string_view field) {
  out.EmitFormat("<td class=cellback width=\"%i\"><label for=\"%s\">%s</label></td>\n", kLabelCellWidth,
                 field, label);
}

// An empty value leaves the field as the guestbook page has always shown it.
void PrintTextRow(Output& out, std::string_view label, std::string_view field, std::string_view value,
                  int inputCellWidth) {
  out.Emit("<tr>\n");
  PrintLabelCell(out, label, field);
  out.EmitFormat("<td class=cellback width=\"%i\"><input type=\"text\" name=\"%s\" id=\"%s\" size=\"%i\"",
             inputCellWidth, field, field, 30);
  if (!value.empty()) out.EmitFormat(" value=\"%s\"", HtmlEscape(value));
  out.Emit("></td>\n");
  out.Emit("</tr>\n");
}

// "URLs are not allowed", or "URLs are  allowed" (two spaces) when they are.
void PrintAllowedHint(Output& out, std::string_view lead, bool allowed) {
  out.Emit(lead);
  if (!allowed) out.Emit("not");
  out.Emit(" allowed");
}

// A browser drops one line break right after the textarea's opening tag, so
// a message that begins with one gets another in front of it.
void PrintMessageBox(Output& out, const EntryFormValues& form, int inputCellWidth) {
  out.EmitFormat("<td class=cellback width=\"%i\"><textarea name=\"message\" id=\"message\" cols=\"%i\" rows=\"%i\">",
             inputCellWidth, TextAreaColumns(form.tableWidth), 3);
  if (!form.message.empty() && (form.message[0] == '\n' || form.message[0] == '\r')) out.Emit("\n");
  out.Emit(HtmlEscape(form.message));
  out.Emit("</textarea></td>\n");
}

void PrintFormRows(Output& out, const EntryFormValues& form) {
  const int inputCellWidth = InputCellWidth(form.tableWidth);
  PrintTextRow(out, "Name", "name", form.name, inputCellWidth);
  PrintTextRow(out, "Email (Optional)", "email", form.email, inputCellWidth);

  out.Emit("<tr>\n");
  PrintLabelCell(out, "Message", "message");
  PrintMessageBox(out, form, inputCellWidth);
  out.Emit("</tr>\n");

  out.Emit("<tr>\n");
  out.EmitFormat("<td class=cellback width=\"%i\" valign=\"middle\" align=\"center\">"
             "<input type=\"submit\" value=\" Submit \"></td>\n",
             kLabelCellWidth);
  out.EmitFormat("<td class=cellback width=\"%i\" align=\"center\">", inputCellWidth);
  PrintAllowedHint(out, "URLs are ", form.allowLinks);
  PrintAllowedHint(out, "&nbsp;-&nbsp;HTML code is ", form.allowHTML);
  out.Emit("</td>\n");
  out.Emit("</tr>\n");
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

void PrintFooter(Output& out, const GuestbookPageValues& page) {
  out.Emit("<div class=menu>");
  out.EmitFormat("<small>%s", CreditLine());
  // The help link names the book as bookname, which the request does not
  // read: the help index shown is the default book's.
  if (!page.helpIndex.empty()) {
    out.EmitFormat(" - <a href=\"%s?bookname=%s&helpindex\">Help</a>", page.scriptName,
               page.bookName);
  }
  out.EmitFormat(" - <a href=\"%s\" target=\"_blank\">Vellumo Website</a>", page.website);
  if (page.showAdminLink) {
    out.EmitFormat(" - <a href=\"%s?book=%s&admin&pos=%i\">Administration Page</a>",
               page.scriptName, page.bookName, page.recordCount);
  }
  out.Emit("</small></div>\n");
}

}  // namespace

// The page is one main element: the book's frame, whose legend is the
// page's heading (without the frame, the heading is there for screen
// readers alone), the form, the entries between their menus and the footer.
void ShowGuestbookPage(Output& out, const GuestbookPageValues& page) {
  // Read once, before anything is printed: the signature is that of the
  // moment the page was made.
  const TimeValue now = CurrentTime();
  PrintPageHead(out, page.cssHref, page.title, "", page.headers,
                page.scriptName + "?book=" + page.bookName + "&feed");
  out.Emit("<body class=pagebody>\n");
  out.Emit("<main class=css>\n");
  if (page.showFrame) {
    out.EmitFormat(page.recordCount == 1 ? "<fieldset><legend><h1>%s (%i entry)</h1></legend>\n"
                                     : "<fieldset><legend><h1>%s (%i entries)</h1></legend>\n",
               HtmlEscape(page.title),
               page.recordCount);
  } else {
    out.EmitFormat("<h1 class=offscreen>%s</h1>\n", HtmlEscape(page.title));
  }
  if (!page.notice.empty()) out.EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  PrintEntryForm(out, EmptyFormOf(page, now));

  PrintPageMenu(out, page.scriptName, page.bookName, page.recordCount, page.recordsPerPage,
                page.position, page.showFrame);
  ShowRecords(out, page.records, page.recordCount, page.tableWidth, page.allowLinks, page.allowHTML,
              page.showAddresses ? AddressRow::kShown : AddressRow::kHidden);
  PrintPageMenu(out, page.scriptName, page.bookName, page.recordCount, page.recordsPerPage,
                page.position, page.showFrame);

  PrintFooter(out, page);
  if (page.showFrame) out.Emit("</fieldset>\n");
  out.Emit(kPageEnd);
  out.Flush();
}

void PrintEntryForm(Output& out, const EntryFormValues& form) {
  PrintFormOpening(out, form);
  PrintHiddenFields(out, form);
  PrintTableOpening(out, form.tableWidth);
  PrintFormRows(out, form);
  out.Emit("</table>\n</form>\n");
}

// The form follows the error page's message inside its main element, and
// closes the page.
void PrintEntryFormAgain(Output& out, const EntryFormValues& form) {
  PrintEntryForm(out, form);
  out.Emit(out.pageEnd.empty() ? kPageEnd : std::string_view(out.pageEnd));
  out.pageEnd.clear();
  out.Flush();
}

}  // namespace vellumo
