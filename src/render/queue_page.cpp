/*
 * Writes the moderation pages as HTML through Output. ShowQueuePage lists the held entries inside
 * one posted form, and PrintHeldRow gives each row a checkbox and decision buttons that carry the
 * entry's identity. ShowDecisionPage shows one entry with a single confirming button whose texts
 * come from TextsOf. Both pages finish through PrintPageEnd, which closes the fieldset and page
 * and then flushes, so it must be the last thing written.
 */
#include "render/queue_page.h"

#include <array>

#include "access/hold_rules.h"
#include "render/credit_line.h"
#include "render/page.h"
#include "render/record_view.h"
#include "store/book_store.h"
#include "text/format.h"
#include "text/number.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The buttons of one held entry: the field each posts, and its text.
struct RowButton {
  // The form name the button posts under; the posted value is the entry's identity, so the field
  // alone tells which decision was made.
  std::string_view field;
  std::string_view text;
};
constexpr std::array<RowButton, 4> kRowButtons = {{
    {"approve", "Approve"},
    {"reject", "Reject"},
    {"block", "Reject and block"},
    {"purge", "Delete all from this address"},
}};

struct DecisionTexts {
  std::string_view decision;
  std::string_view subtitle;
  std::string_view button;
};
constexpr std::array<DecisionTexts, 2> kDecisionTexts = {{
    {"approve", "Approve an Entry", "Approve this entry"},
    {"reject", "Reject an Entry", "Reject this entry"},
}};

// Any decision word other than "approve" matches no row or the last row, so an unknown word gets
// the reject texts.
const DecisionTexts& TextsOf(std::string_view decision) {
  for (const DecisionTexts& row : kDecisionTexts) {
    if (row.decision == decision) return row;
  }
  return kDecisionTexts.back();
}

// Checkbox names run e1, e2 and so on from row, but every value is the entry's identity, so a post
// names entries and not their places in the list. All shown fields are escaped, and the message
// goes through MessageShownInFull.
void PrintHeldRow(Output& out, const EntryRecord& record, int row) {
  const std::string identity = EntryIdentity(record);
  out.Emit("<tr>");
  out.EmitFormat("<td><input type=\"checkbox\" name=\"e%i\" value=\"%s\" "
             "aria-label=\"Select held entry %i\"></td>",
             row, identity, row);
  out.EmitFormat("<td>%s %s</td>", HtmlEscape(FieldText(record.date)),
             HtmlEscape(FieldText(record.time)));
  out.EmitFormat("<td>%s<br><small>%s</small></td>", HtmlEscape(FieldText(record.name)),
             HtmlEscape(FieldText(record.email)));
  out.EmitFormat("<td>%s</td>", HtmlEscape(EntryAddress(record)));
  out.EmitFormat("<td class=message>%s</td>", MessageShownInFull(FieldText(record.message)));
  out.Emit("<td class=decision>");
  for (const RowButton& button : kRowButtons) {
    out.EmitFormat("<button type=\"submit\" name=\"%s\" value=\"%s\">%s</button> ", button.field,
               identity, button.text);
  }
  out.Emit("</td></tr>\n");
}

void PrintPageEnd(Output& out) {
  out.Emit("<div class=menu>");
  out.EmitFormat("<center><small>%s</small></center>\n", ReleaseCreditLine());
  out.Emit("</div>\n");
  out.Emit("</fieldset>\n");
  out.Emit(kPageEnd);
  out.Flush();
}

}  // namespace

// Escaping runs before the breaks are added, so the inserted "<br>" stays markup while the
// message's own characters cannot. Carriage returns are dropped so that "\r\n" gives a single
// break: "a\r\nb" becomes "a<br>b".
std::string MessageShownInFull(std::string_view message) {
  std::string shown;
  for (char c : HtmlEscape(message)) {
    if (c == '\r') continue;
    if (c == '\n') {
      shown += "<br>";
    } else {
      shown += c;
    }
  }
  return shown;
}

int ShowQueuePage(Output& out, const QueuePageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, "Held Entries", page.headers);
  out.Emit("<body class=pagebody>\n<main>\n");
  out.EmitFormat("<fieldset><legend><h1>Held entries of %s - %s - %s waiting</h1></legend>\n",
             page.bookName, HtmlEscape(page.title), IntegerToText(page.heldCount));
  out.Emit("<h2><center>Entries Awaiting Approval</center></h2>");
  if (!page.notice.empty()) out.EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  out.EmitFormat("<p class=listmenu>Moderation: %s. An entry waits at most %s. "
             "<a href=\"%s?book=%s&admin\">Administration Page</a> "
             "<a href=\"%s?admin&setup&book=%s\">Setup</a></p>\n",
             ModerationWord(ModerationOf(page.moderation)),
             Counted(page.heldDays, "day", "days"), page.scriptName, page.bookName,
             page.scriptName, page.bookName);
  out.Emit("<div class=entrylist>\n");
  // With nothing held, no form or token is written, and the page still ends and flushes through
  // PrintPageEnd.
  if (page.records.empty()) {
    out.Emit("<p>No entry is waiting for approval.</p>\n</div>\n");
    PrintPageEnd(out);
    return 0;
  }
  out.EmitFormat("<form action=\"%s?book=%s&admin&queue\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  // The token sits inside the one form, so every row button and both bulk buttons post it.
  PrintTokenField(out, page.token);
  out.Emit("\n<table class=entries>\n<tr><td></td><th>Date</th><th>Name</th><th>Address</th>"
       "<th>Message</th><th>Decision</th></tr>\n");
  // Rows are numbered from 1 in the order of page.records.
  int row = 1;
  for (const EntryRecord& record : page.records) PrintHeldRow(out, record, row++);
  out.Emit("</table>\n<p><button type=\"submit\" name=\"bulk\" value=\"approve\">Approve selected"
       "</button> <button type=\"submit\" name=\"bulk\" value=\"reject\">Reject selected"
       "</button></p></form>\n");
  // heldCount counts every held entry, while records holds only those shown. For example, 25 held
  // and 20 shown leaves 5 to mention.
  const int unshown = page.heldCount - static_cast<int>(page.records.size());
  if (unshown > 0) {
    out.EmitFormat("<p>%s more, older, below these: decide on these first.</p>\n",
               Counted(unshown, "entry", "entries"));
  }
  out.Emit("</div>\n");
  PrintPageEnd(out);
  return 0;
}

int ShowDecisionPage(Output& out, const DecisionPageValues& page) {
  const DecisionTexts& texts = TextsOf(page.decision);
  PrintPageHead(out, page.cssHref, page.title, texts.subtitle, page.headers);
  out.Emit("<body class=pagebody>\n<main>\n");
  out.EmitFormat("<fieldset><legend><h1>%s - %s</h1></legend>\n", HtmlEscape(page.title),
             texts.subtitle);
  if (!page.notice.empty()) out.EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  out.EmitFormat("<p>%s</p>\n", page.message);
  // Without an entry only the message shows, so the page offers nothing that could decide.
  if (page.entry) {
    // The entry is drawn as record 1, with links and HTML off and without its address row.
    DrawRecord(out, NumberedRecord{1, *page.entry}, page.tableWidth, false, false, AddressRow::kHidden);
    // The button posts back to the link itself; following the link alone
    // changed nothing.
    out.EmitFormat("<form action=\"%s?%s\" method=\"post\" enctype=\"multipart/form-data\">",
               page.scriptName, HtmlEscape(page.query));
    PrintTokenField(out, page.token);
    out.EmitFormat("<input type=\"submit\" value=\"%s\"></form>\n", texts.button);
  }
  PrintPageEnd(out);
  return 0;
}

void PrintHeldEntriesLink(Output& out, std::string_view scriptName, std::string_view bookName, int heldCount) {
  out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&admin&queue\">Held entries (%i)</a>", scriptName,
             bookName, heldCount);
}

}  // namespace vellumo
