#include "render/admin_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "text/format.h"
#include "render/credit_line.h"
#include "render/page.h"
#include "support/product.h"
#include "render/queue_page.h"
#include "render/record_view.h"
#include "render/refused_posts.h"
#include "render/setting_rows.h"
#include "support/time_format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The setup form's links to the list editors, after the rows of settings:
// each row's label, its line on what the list does, the editor's action
// word and the link's text.
struct ListLinkRow {
  std::string_view label;
  std::string_view hint;
  std::string_view actionWord;
  std::string_view linkText;
};
constexpr std::array<ListLinkRow, 3> kListLinkRows = {{
    {"Hold Words", "The words and phrases that hold an entry back under the rules.", "holdwords",
     "Edit Hold Words"},
    {"Spam Filter", "The words and phrases that the spam filter refuses.", "keywords",
     "Edit Spam Keywords"},
    {"IP Blockfile", "The addresses that may not use the book at all.", "blockfilter",
     "Edit IP Blockfile"},
}};
// Which entry a deletion will take: its date, its writer, how it begins.
constexpr std::string_view kEntryShownFormat = "<p>Written on %s at %s by %s: &quot;%s&quot;";
constexpr std::size_t kMessageStartShown = 80;

// What the administrator's last change did, by the word the page after it
// was sent on with.
struct DoneNotice {
  std::string_view word;
  std::string_view notice;
};
constexpr std::array<DoneNotice, 21> kDoneNotices = {{
    {"deleted", "Entry deleted"},
    {"deletedall", "The selected entries were deleted"},
    {"deletedsome", "The selected entries were deleted; some had been deleted already"},
    {"none", "No entry was selected: nothing was deleted"},
    {"gone", "That entry had already been deleted: nothing was changed"},
    {"locked", kLockedDoneNotice},
    {"unlocked", "Book unlocked: visitors can read and sign it again"},
    {"saved", "Settings saved"},
    {"blockfilter", "Block list saved"},
    {"keywords", "Keyword list saved"},
    {"erased", "Every entry of that address is erased, and the event log no longer names it"},
    {"noneerased", "Nothing in this book names that address: nothing was changed"},
    {"holdwords", "Hold list saved"},
    {"approved", "Entry approved: it is in the book now"},
    {"approvedall", "The selected entries were approved: they are in the book now"},
    {"rejected", "Entry rejected"},
    {"rejectedall", "The selected entries were rejected"},
    {"blocked", "Entry rejected, and its address is blocked"},
    {"decided", "That entry is held no longer (it was approved, rejected or dropped meanwhile): "
                "nothing was changed"},
    {"noneheld", "No entry was selected: nothing was changed"},
    {"purged", "Every entry from that address is deleted, in the book and among the held ones"},
}};

// The setup form's label and value columns, as percentages of its table.
constexpr int kSetupLabelPercent = 30;
constexpr int kSetupValuePercent = 70;

// The beginning of a message as the list shows it: its first characters,
// line breaks as spaces.
constexpr std::size_t kListMessageStart = 80;

std::string MessageStart(std::string_view message) {
  std::string start(message.substr(0, kListMessageStart));
  for (char& c : start) {
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  }
  if (message.size() > kListMessageStart) start += "...";
  return start;
}

void PrintSearchForm(Output& out, const AdminPageValues& page) {
  out.EmitFormat("<form class=search action=\"%s\" method=\"get\">"
             "<input type=\"hidden\" name=\"book\" value=\"%s\">"
             "<input type=\"hidden\" name=\"admin\" value=\"\">"
             "<input type=\"search\" name=\"q\" value=\"%s\" "
             "aria-label=\"Search name, e-mail, address and text\" "
             "placeholder=\"Search name, e-mail, address and text\">"
             "<input type=\"submit\" value=\"Search\"></form>\n",
             page.scriptName, page.bookName, HtmlEscape(page.list.search));
}

void PrintEntryRow(Output& out, const AdminPageValues& page, const NumberedRecord& numbered, int row) {
  const EntryRecord& record = numbered.record;
  out.Emit("<tr>");
  out.EmitFormat("<td><input type=\"checkbox\" name=\"e%i\" value=\"%i:%s\" "
             "aria-label=\"Select entry %i\"></td>",
             row, numbered.number, EntryIdentity(record), numbered.number);
  out.EmitFormat("<td><a href=\"%s?book=%s&admin&pos=%i\">%i</a></td>", page.scriptName,
             page.bookName, numbered.number, numbered.number);
  out.EmitFormat("<td>%s %s</td>", HtmlEscape(FieldText(record.date)),
             HtmlEscape(FieldText(record.time)));
  out.EmitFormat("<td>%s<br><small>%s</small></td>", HtmlEscape(FieldText(record.name)),
             HtmlEscape(FieldText(record.email)));
  out.EmitFormat("<td>%s</td>", HtmlEscape(EntryAddress(record)));
  out.EmitFormat("<td>%s</td>", HtmlEscape(MessageStart(FieldText(record.message))));
  out.Emit("</tr>\n");
}

// The list of entries under the record: a search box, a page of entries
// with a check box each, the button that deletes the ticked ones, and the
// list's own newer and older pages.
void PrintEntryList(Output& out, const AdminPageValues& page) {
  const EntryListValues& list = page.list;
  out.Emit("<div class=entrylist>\n<h3>Entries</h3>\n");
  PrintSearchForm(out, page);
  if (list.found >= 0) {
    out.EmitFormat(list.found == 1 ? "<p>%i entry found</p>\n" : "<p>%i entries found</p>\n",
               list.found);
  }
  out.EmitFormat("<form action=\"%s?book=%s&admin&delete&selected\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  PrintTokenField(out, list.deleteToken);
  out.Emit("\n<table class=entries>\n<tr><td></td><th>No.</th><th>Date</th><th>Name</th>"
       "<th>Address</th><th>Message</th></tr>\n");
  int row = 1;
  for (const NumberedRecord& numbered : list.records) {
    if (!IsEmptyRecord(numbered.record)) PrintEntryRow(out, page, numbered, row++);
  }
  out.Emit("</table>\n<input type=\"submit\" value=\"Delete selected\"></form>\n");
  const std::string search = list.search.empty() ? "" : "&q=" + UrlEncode(list.search);
  out.Emit("<p class=listmenu>");
  if (list.newerStart > 0) {
    out.EmitFormat("<a href=\"%s?book=%s&admin&pos=%i&list=%i%s\">Newer entries</a> ",
               page.scriptName, page.bookName, page.position, list.newerStart, search);
  }
  if (list.olderStart > 0) {
    out.EmitFormat("<a href=\"%s?book=%s&admin&pos=%i&list=%i%s\">Older entries</a>",
               page.scriptName, page.bookName, page.position, list.olderStart, search);
  }
  out.Emit("</p>\n</div>\n");
}

// The editor's box is as wide as 9.8% of the table width, in columns.
constexpr int EditorColumns(int tableWidth) { return tableWidth * 98 / 1000; }

// The footer of the setup and editor pages, up to the website link; the
// caller adds its own links and then closes it.
void PrintCreditWithWebsite(Output& out, std::string_view website) {
  out.Emit("<div class=menu>");
  out.EmitFormat("<small>%s", CreditLine());
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\" target=\"_blank\">Vellumo Website</a>", website);
}

// The end of the setup and editor pages, from the close of the footer's
// small text to the end of the page.
void PrintFormPageEnd(Output& out) {
  out.Emit("</small>\n");
  out.Emit("</div>\n");
  out.Emit("</fieldset>\n");
  out.Emit(kPageEnd);
  out.Flush();
}

}  // namespace

namespace {

void PrintListLinkRows(Output& out, const SetupPageValues& page) {
  for (const ListLinkRow& row : kListLinkRows) {
    out.Emit("<tr>\n");
    PrintSetupLabelCell(out, row.label, row.hint);
    out.EmitFormat("<td class=cellback width=\"%i%%\"><a href=\"%s?admin&%s&book=%s\">%s</a></td>\n",
                   kSetupValuePercent, page.scriptName, row.actionWord, page.bookName, row.linkText);
    out.Emit("</tr>\n");
  }
}

// "Go Back" leaves for the administration page, where the setup page is
// opened from: the pages run no script, so a link names where back is.
void PrintSetupSubmitRow(Output& out, const SetupPageValues& page) {
  out.Emit("<tr>\n");
  out.EmitFormat("<td class=cellback width=\"%i%%\" valign=\"middle\" align=\"center\">"
             "<input type=\"submit\" value=\" Submit \"></td>\n",
             kSetupLabelPercent);
  out.EmitFormat("<td class=cellback width=\"%i%%\">", kSetupValuePercent);
  out.EmitFormat("<a href=\"%s?book=%s&admin\">Go Back</a>", page.scriptName, page.bookName);
  out.Emit("</td>\n</tr>\n");
}

// Shows the list in the editor's box as text: CR LF pairs become LF, and
// markup characters become character references, so the box shows the file
// and the browser posts back its very characters.
void PrintListText(Output& out, std::string_view list) {
  std::string text;
  text.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n') continue;
    text += list[i];
  }
  out.Emit(HtmlEscape(text));
}

// The whole book as a file to keep or to take elsewhere.
void PrintBookDataForms(Output& out, const AdminPageValues& page) {
  out.Emit("<div class=bookdata>");
  out.EmitFormat("<form action=\"%s?admin&export&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.exportToken);
  out.Emit("Download every entry: <button type=\"submit\" name=\"format\" value=\"json\">JSON</button> "
       "<button type=\"submit\" name=\"format\" value=\"csv\">CSV</button></form>\n");
  // One person's entries, and every mention of their address, on request.
  out.EmitFormat("<form action=\"%s?admin&erase&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.eraseToken);
  out.Emit("<label>Erase one person: <input type=\"text\" name=\"who\" "
       "placeholder=\"e-mail or client address\"></label> "
       "<input type=\"submit\" value=\"Show what would go\"></form>\n");
  out.Emit("</div>\n");
}

}  // namespace

void ShowAdminPage(Output& out, const AdminPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, "Administration", page.headers);
  out.Emit("<body class=pagebody>\n<main>\n");
  out.EmitFormat("<fieldset><legend><h1>Administer %s - %s - ", page.bookName, HtmlEscape(page.title));
  if (page.recordCount >= 1) {
    out.EmitFormat("Record %i of %i</h1></legend>\n", page.position, page.recordCount);
  } else {
    out.Emit("Empty Database</h1></legend>\n");
  }
  out.Emit("<h2><center>Guestbook Administration</center></h2>");
  // A locked book says so first, in one banner: visitors see it offline.
  // The notice of the lock itself would say the same in other words, so it
  // gives way to the banner.
  if (page.locked) {
    out.EmitFormat("<p class=notice>Database \"%s\" is locked - use \"Unlock\" to unlock it</p>\n",
               page.bookName);
  }
  for (const std::string& warning : page.warnings) {
    out.EmitFormat("<p class=warning>%s</p>\n", HtmlEscape(warning));
  }
  if (page.refusedPosts) PrintRefusedPosts(out, *page.refusedPosts);
  if (!page.notice.empty() && !(page.locked && page.notice == kLockedDoneNotice)) {
    out.EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  }
  PrintRecordMenu(out, page, "&admin");
  if (page.recordCount >= 1) {
    if (!page.record) {
      PrintErrorMessage(out, Format("Error: Record %i doesn't exist", page.position),
                        page.scriptName + "?book=" + page.bookName + "&admin");
      out.Emit("</fieldset>\n");
      out.Emit(kPageEnd);
      out.Flush();
      return;
    }
    DrawRecord(out, *page.record, page.tableWidth, page.allowLinks, page.allowHTML, AddressRow::kShown);
    out.Flush();
    PrintEntryList(out, page);
  }
  PrintBookDataForms(out, page);
  out.Emit("<div class=menu>");
  out.EmitFormat("<center><small>%s", ReleaseCreditLine());
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\" target=\"_blank\">%s</a></small></center>\n",
             page.website, page.website);
  out.Emit("</div>\n");
  out.Emit("</fieldset>\n");
  out.Emit(kPageEnd);
  out.Flush();
}

void PrintRecordMenu(Output& out, const AdminPageValues& page, std::string_view extra) {
  const std::string_view scriptName = page.scriptName;
  const std::string_view bookName = page.bookName;
  const int recordCount = page.recordCount;
  const int position = page.position;
  out.Emit("<div class=\"menu small\">\n");
  if (recordCount > 0) {
    if (position < recordCount) {
      int newer = std::min(position, recordCount - 1) + 1;
      out.EmitFormat("<a href=\"%s?book=%s&prevrec&pos=last%s\">|&lt;&lt;</a>&nbsp;&nbsp;",
                 scriptName, bookName, extra);
      out.EmitFormat("<a href=\"%s?book=%s&prevrec&pos=%i%s\">Newer Entry</a>&nbsp;&nbsp;",
                 scriptName, bookName, newer, extra);
    } else {
      out.Emit("|&lt;&lt;&nbsp;&nbsp;Newer Entry&nbsp;&nbsp;");
    }
    // Delete names its entry as well as its place, so that a confirmation
    // sent after the book changed deletes that entry or nothing.
    if (!extra.empty() && EqualsNoCase(extra, "&admin") && page.record) {
      out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&delete&pos=%i&entry=%s%s\">Delete</a>"
                 "&nbsp;&nbsp;",
                 scriptName, bookName, position, EntryIdentity(page.record->record), extra);
    }
    if (position >= 2) {
      out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&nextrec&pos=%i%s\">Older Entry</a>"
                 "&nbsp;&nbsp;",
                 scriptName, bookName, position - 1, extra);
      // The link to the oldest record carries prevrec, as it always has.
      out.EmitFormat("<a href=\"%s?book=%s&prevrec&pos=%i%s\">&gt;&gt;|</a>&nbsp;&nbsp;",
                 scriptName, bookName, 1, extra);
    } else {
      out.Emit("&nbsp;&nbsp;Older Entry&nbsp;&nbsp;&gt;&gt;|&nbsp;&nbsp;");
    }
  }
  // Visitors see a locked book offline; its administrator may see it as it
  // will be once it is back.
  if (page.locked) {
    out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&admin&preview\">Guestbook (as visitors will see "
               "it)</a>&nbsp;&nbsp;",
               scriptName, bookName);
  } else {
    out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s\">Guestbook</a>&nbsp;&nbsp;", scriptName,
               bookName);
  }
  out.Emit("&nbsp;&nbsp;<a href=\"/\">Home</a>&nbsp;&nbsp;");
  // Taking the book offline or online changes it, so it is a button that
  // posts a signed form, never a link; only the one that applies is offered.
  const std::string_view action = page.locked ? "unlock" : "lock";
  out.EmitFormat("&nbsp;&nbsp;<form class=inline action=\"%s?admin&%s&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             scriptName, action, bookName);
  PrintTokenField(out, page.lockToken);
  out.EmitFormat("<input type=\"submit\" value=\"%s\"></form>&nbsp;&nbsp;",
             page.locked ? "Unlock" : "Lock");
  out.EmitFormat("&nbsp;&nbsp;<a href=\"%s?admin&setup&book=%s\">Setup</a>", scriptName, bookName);
  if (page.heldCount >= 0) PrintHeldEntriesLink(out, page.scriptName, page.bookName, page.heldCount);
  out.Emit("</div>\n");
}

int ShowSetupPage(Output& out, const SetupPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, "Setup Page", page.headers);
  out.Emit("<body class=pagebody>\n");
  out.Emit("<main class=css>\n");
  out.EmitFormat("<fieldset><legend><h1>Setup - %s</h1></legend>\n", HtmlEscape(page.title));
  // What was wrong with the form sent before: nothing of it was saved.
  for (const std::string& problem : page.problems) {
    out.EmitFormat("<p class=problem>%s</p>\n", HtmlEscape(problem));
  }
  out.EmitFormat("<form action=\"%s?admin&book=%s&setup\" name=\"form\" method=\"POST\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.token);
  out.Emit("\n");
  PrintTableOpening(out, page.settings.book.tableWidth);
  PrintSettingRows(out, page.settings, page.language);
  PrintListLinkRows(out, page);
  PrintSetupSubmitRow(out, page);
  out.Emit("</table>\n</form>\n");
  PrintCreditWithWebsite(out, page.website);
  out.EmitFormat(" - <a href=\"%s?book=%s\">Guestbook</a> - <a href=\"%s?book=%s&admin\">"
             "Administration Page</a>",
             page.scriptName, page.bookName, page.scriptName, page.bookName);
  PrintFormPageEnd(out);
  return 0;
}

int ShowEditorPage(Output& out, const EditorPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, page.heading, page.headers);
  out.Emit("<body class=pagebody>\n");
  out.Emit("<main class=css>\n");
  out.EmitFormat("<fieldset><legend><h1>%s</h1></legend>\n", HtmlEscape(page.title));
  out.EmitFormat("<h2><center><label for=\"text\">%s</label></center></h2>", page.heading);
  out.EmitFormat("<form action=\"%s?admin&book=%s&%s\" name=\"form\" method=\"post\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName, page.actionWord);
  PrintTokenField(out, page.token);
  out.Emit("\n");
  PrintTableOpening(out, page.tableWidth);
  out.Emit("<tr>\n");
  out.Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">\n");
  out.EmitFormat("<textarea wrap=\"off\" name=\"text\" id=\"text\" rows=\"10\" cols=\"%i\">",
             EditorColumns(page.tableWidth));
  PrintListText(out, page.listText);
  out.Emit("</textarea>\n");
  out.Emit("</td>\n");
  out.Emit("</tr>\n");
  out.Emit("<tr>\n");
  out.Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">"
       "<input type=\"submit\" value=\" Save \">");
  // The editors are opened from the setup page.
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s?admin&setup&book=%s\">Go Back</a>",
                 page.scriptName, page.bookName);
  out.Emit("</td>\n");
  out.Emit("</tr>\n");
  out.Emit("</table>\n</form>\n");
  PrintCreditWithWebsite(out, page.website);
  PrintFormPageEnd(out);
  return 0;
}

// The question is the page's heading. Its message may run to several
// paragraphs (an erasure's plan: what would go, a line each), which no
// heading element may hold: it stands in a block that says it is the
// heading.
int ShowConfirmPage(Output& out, const ConfirmPageValues& page) {
  PrintDocumentOpening(out);
  out.EmitFormat("<title>%s - Confirm Action</title>\n", kProductName);
  out.EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
             HtmlEscape(page.cssHref));
  out.Emit("</head>\n<body class=confirmpage>\n<main>\n");
  // The query goes back as the request sent it: its "&" written as "&amp;"
  // reads back as "&", and no quote or bracket in it can leave the attribute.
  out.EmitFormat("<form action=\"%s?%s&confirm=yes\" name=\"form\" method=\"post\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, HtmlEscape(page.queryString));
  PrintTokenField(out, page.token);
  for (const auto& [name, value] : page.hiddenFields) {
    out.EmitFormat("<input type=\"hidden\" name=\"%s\" value=\"%s\">", HtmlEscape(name),
               HtmlEscape(value));
  }
  out.EmitFormat("\n<div class=question role=\"heading\" aria-level=\"1\">Click to confirm %s</div>\n",
                 page.message);
  out.Emit("<p><input type=\"submit\" value=\" Confirm \">\n");
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\">Cancel</a></p>\n", HtmlEscape(page.cancelHref));
  out.Emit("</form>\n");
  out.Emit(kPageEnd);
  out.Flush();
  return 0;
}

std::string_view DoneNoticeOf(std::optional<std::string_view> word) {
  if (!word) return {};
  for (const DoneNotice& done : kDoneNotices) {
    if (EqualsNoCase(*word, done.word)) return done.notice;
  }
  return {};
}

std::string EntryShown(const EntryRecord& record) {
  const std::string date = FormatTime("l jS F Y", ParseRecordDate(FieldText(record.date), '/'));
  const std::string_view message = FieldText(record.message).substr(0, kMessageStartShown);
  return Format(kEntryShownFormat, HtmlEscape(date), HtmlEscape(FieldText(record.time)),
                HtmlEscape(FieldText(record.name)), HtmlEscape(message));
}

}  // namespace vellumo
