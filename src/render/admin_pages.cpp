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
#include "support/time_format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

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
    {"locked", "Book locked: visitors see that it is offline"},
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
constexpr int kSetupBoxSize = 30;

struct TextBoxRow {
  std::string_view label;
  std::string_view field;
  std::string SetupPageValues::*value;
};
struct NumberRow {
  std::string_view label;
  std::string_view field;
  int SetupPageValues::*value;
};
struct CheckBoxRow {
  std::string_view label;
  std::string_view field;
  bool SetupPageValues::*value;
  std::string_view hint{};  // a short line beside the box on what it does
};
struct AlertOption {
  int level;
  std::string_view text;
};

// The setup form's rows after "Book Title", in the order they are shown.
constexpr std::array<TextBoxRow, 4> kTextBoxRows = {{
    {"Host URL", "hu", &SetupPageValues::host},
    {"Admin IP Filter", "aif", &SetupPageValues::adminFilter},
    {"Setup IP Filter", "sif", &SetupPageValues::setupFilter},
    {"CSS URL", "cs", &SetupPageValues::cssHref},
}};
constexpr std::array<NumberRow, 2> kNumberRows = {{
    {"Records Per Page", "rp", &SetupPageValues::recordsPerPage},
    {"Table Width (px)", "tw", &SetupPageValues::tableWidth},
}};
constexpr std::array<AlertOption, 3> kAlertOptions = {{
    {0, "(0) No email alerts"},
    {1, "(1) If email was input"},
    {2, "(2) Alert on all events"},
}};
constexpr std::array<CheckBoxRow, 9> kCheckBoxRows = {{
    {"Allow New Books", "ac", &SetupPageValues::allowNewBooks},
    {"Allow Links", "al", &SetupPageValues::allowLinks},
    {"Allow HTML", "ah", &SetupPageValues::allowHTML},
    {"Block SPAM", "sf", &SetupPageValues::spamFilter},
    {"Block HotMail", "bh", &SetupPageValues::blockHotmail},
    {"Show Admin Link", "sl", &SetupPageValues::showAdminLink},
    {"Show Info Frameset", "si", &SetupPageValues::showFrame},
    {"Show IP Addresses", "sip", &SetupPageValues::showAddresses,
     "Visitors see each signer's IP address; the administration page always shows it"},
    {"Keep Short Addresses", "ksa", &SetupPageValues::shortAddresses,
     "New entries keep only the signer's network (IPv4 /24, IPv6 /48), not the whole address"},
}};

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
  out.Emit("\n<table class=entries>\n<tr><th></th><th>No.</th><th>Date</th><th>Name</th>"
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
  out.Emit("</div>");
  out.Emit("</center></div>\n</form>\n");
  out.Emit("</fieldset></span>\n");
  out.Emit("</body>\n</html>\n");
  out.Flush();
}

// What each field of the setup form does, in a short line under its label.
struct FieldHint {
  std::string_view label;
  std::string_view hint;
};
constexpr std::array<FieldHint, 17> kFieldHints = {{
    {"Book Title", "The name this book's pages show."},
    {"Host URL", "The web site this book belongs to, such as guests.example.org; * for any."},
    {"Admin IP Filter",
     "Addresses that may administer this book: addresses, patterns such as 10.0.0.* and "
     "IPv6 prefixes, separated by spaces."},
    {"Setup IP Filter",
     "Addresses that may also open this page and the list editors; empty: those of the Admin "
     "IP Filter."},
    {"CSS URL", "The style sheet the pages link: a path on this site or an http(s) address."},
    {"Records Per Page", "How many entries one page shows, 1 to 100."},
    {"Table Width (px)", "How wide the pages' tables are on a large screen, 200 to 975."},
    {"SMTP Alert Level", "When the mail program is run for a new entry."},
    {"Allow New Books", "Whether administrators may start a book by asking for a new name (all books)."},
    {"Allow Links", "Turn web and mail addresses in entries into links."},
    {"Allow HTML", "Let entries hold a few harmless HTML tags; otherwise a tag refuses the entry."},
    {"Block SPAM", "Refuse entries that hold a word of the keyword list."},
    {"Block HotMail", "Refuse e-mail addresses at hotmail.com."},
    {"Show Admin Link", "Show a link to the administration page under the guestbook."},
    {"Show Info Frameset", "Draw the book's title and number of entries around its page."},
    {"Spam Filter", "The words and phrases that the spam filter refuses."},
    {"IP Blockfile", "The addresses that may not use the book at all."},
}};

}  // namespace

std::string_view SetupFieldHint(std::string_view label) {
  for (const FieldHint& row : kFieldHints) {
    if (row.label == label) return row.hint;
  }
  return {};
}

namespace {

void PrintSetupLabelCell(Output& out, std::string_view label) {
  const std::string_view hint = SetupFieldHint(label);
  if (hint.empty()) {
    out.EmitFormat("<td class=cellback width=\"%i%%\">%s</td>\n", kSetupLabelPercent, label);
    return;
  }
  out.EmitFormat("<td class=cellback width=\"%i%%\">%s<br><small class=hint>%s</small></td>\n",
             kSetupLabelPercent, label, hint);
}

// Values that go into the form are written with character references: a
// title or a filter holding a double quote or markup can neither break the
// form nor put anything on the administrator's page, and the browser sends
// back exactly the value that is stored.
void PrintSetupTextRows(Output& out, const SetupPageValues& page) {
  out.Emit("<tr>\n");
  PrintSetupLabelCell(out, "Book Title");
  out.EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"input\" NAME=\"bt\" SIZE=\"%i\" "
             "value=\"%s\"/></td>\n",
             kSetupValuePercent, kSetupBoxSize, HtmlEscape(page.title));
  out.Emit("</tr>\n");
  for (const TextBoxRow& row : kTextBoxRows) {
    out.Emit("<tr>\n");
    PrintSetupLabelCell(out, row.label);
    out.EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" "
               "value=\"%s\" /></td>\n",
               kSetupValuePercent, row.field, kSetupBoxSize, HtmlEscape(page.*row.value));
    out.Emit("</tr>\n");
  }
  for (const NumberRow& row : kNumberRows) {
    out.Emit("<tr>\n");
    PrintSetupLabelCell(out, row.label);
    out.EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" "
               "value=\"%i\" /></td>\n",
               kSetupValuePercent, row.field, kSetupBoxSize, page.*row.value);
    out.Emit("</tr>\n");
  }
}

// A level outside 0 ... 2 (a hand-edited settings file) selects no option.
void PrintAlertLevelRow(Output& out, int alertLevel) {
  out.Emit("<tr>\n");
  PrintSetupLabelCell(out, "SMTP Alert Level");
  out.EmitFormat("<td class=cellback width=\"%i%%\">", kSetupValuePercent);
  out.Emit("<select name=\"sa\">\n");
  for (const AlertOption& option : kAlertOptions) {
    out.EmitFormat("<option value=\"%i\"", option.level);
    if (option.level == alertLevel) out.Emit(" selected=\"selected\"");
    out.EmitFormat(">%s", option.text);
  }
  out.Emit("</select>\n");
  out.Emit("</tr>\n");
}

void PrintCheckBoxRows(Output& out, const SetupPageValues& page) {
  for (const CheckBoxRow& row : kCheckBoxRows) {
    out.Emit("<tr>\n");
    PrintSetupLabelCell(out, row.label);
    out.EmitFormat("<td class=cellback width=\"%i%%\"><input type=\"checkbox\" name=\"%s\"",
               kSetupValuePercent, row.field);
    if (page.*row.value) out.Emit(" checked=\"true\"");
    out.Emit(">");
    if (!row.hint.empty()) out.EmitFormat(" <small>%s</small>", row.hint);
    out.Emit("</td>\n");
    out.Emit("</tr>\n");
  }
}

void PrintListLinkRow(Output& out, const SetupPageValues& page, std::string_view label,
                      std::string_view actionWord, std::string_view linkText) {
  out.Emit("<tr>\n");
  PrintSetupLabelCell(out, label);
  out.EmitFormat("<td class=cellback width=\"%i%%\"><a href=\"%s?admin&%s&book=%s\">%s</a></td>\n",
             kSetupValuePercent, page.scriptName, actionWord, page.bookName, linkText);
  out.Emit("</tr>\n");
}

// "Go Back" leaves for the administration page, where the setup page is
// opened from: the pages run no script, so a link names where back is.
void PrintSetupSubmitRow(Output& out, const SetupPageValues& page) {
  out.Emit("<tr>\n");
  out.EmitFormat("<td class=cellback width=\"%i%%\" valign=\"middle\" align=\"center\">"
             "<input TYPE=\"submit\" VALUE=\" Submit \"/></td>\n",
             kSetupLabelPercent);
  out.EmitFormat("<td class=cellback width=\"%i%%\">", kSetupValuePercent);
  out.EmitFormat("<a href=\"%s?book=%s&admin\">Go Back</a>", page.scriptName, page.bookName);
  out.Emit("</td>\n");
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
  out.Emit("<div class=bookdata><p>");
  out.EmitFormat("<form class=inline action=\"%s?admin&export&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.exportToken);
  out.Emit("Download every entry: <button type=\"submit\" name=\"format\" value=\"json\">JSON</button> "
       "<button type=\"submit\" name=\"format\" value=\"csv\">CSV</button></form></p>");
  // One person's entries, and every mention of their address, on request.
  out.EmitFormat("<p><form class=inline action=\"%s?admin&erase&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.eraseToken);
  out.Emit("<label>Erase one person: <input type=\"text\" name=\"who\" "
       "placeholder=\"e-mail or client address\"></label> "
       "<input type=\"submit\" value=\"Show what would go\"></form></p>");
  out.Emit("</div>\n");
}

}  // namespace

void ShowAdminPage(Output& out, const AdminPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, "Administration", page.headers);
  out.Emit("<body class=pagebody>\n");
  out.EmitFormat("<fieldset><legend><b>Administer %s - %s - ", page.bookName, HtmlEscape(page.title));
  if (page.recordCount >= 1) {
    out.EmitFormat("Record %i of %i</b></legend>\n", page.position, page.recordCount);
  } else {
    out.Emit("Empty Database</b></legend>\n");
  }
  out.Emit("<h2><center>Guestbook Administration</center></h2>");
  // A locked book says so first: visitors see it offline.
  if (page.locked) {
    out.EmitFormat("<center><b>Database \"%s\" is locked - use \"Unlock\" to unlock it<p>",
               page.bookName);
  }
  for (const std::string& warning : page.warnings) {
    out.EmitFormat("<p class=warning>%s</p>\n", HtmlEscape(warning));
  }
  if (page.refusedPosts) PrintRefusedPosts(out, *page.refusedPosts);
  if (!page.notice.empty()) {
    out.EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  }
  PrintRecordMenu(out, page, "&admin");
  if (page.recordCount >= 1) {
    if (!page.record) {
      PrintErrorMessage(out, Format("Error: Record %i doesn't exist", page.position),
                        page.scriptName + "?book=" + page.bookName + "&admin");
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
  out.Emit("</div>");
  out.Emit("</fieldset></body></html>");
  out.Flush();
}

void PrintRecordMenu(Output& out, const AdminPageValues& page, std::string_view extra) {
  const std::string_view scriptName = page.scriptName;
  const std::string_view bookName = page.bookName;
  const int recordCount = page.recordCount;
  const int position = page.position;
  out.Emit("<center><small>");
  out.Emit("<div class=menu>\n");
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
  out.Emit("</div>");
  out.Emit("</small></center><p>\n");
}

int ShowSetupPage(Output& out, const SetupPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, "Setup Page", page.headers);
  out.Emit("<body class=pagebody>\n");
  out.Emit("<span class=css>\n");
  out.EmitFormat("<fieldset width=\"100%%\"><legend><b>Setup - %s</b></legend>\n",
             HtmlEscape(page.title));
  // What was wrong with the form sent before: nothing of it was saved.
  for (const std::string& problem : page.problems) {
    out.EmitFormat("<p class=problem>%s</p>\n", HtmlEscape(problem));
  }
  out.EmitFormat("<form action=\"%s?admin&book=%s&setup\" name=\"form\" method=\"POST\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName);
  PrintTokenField(out, page.token);
  out.Emit("\n<div align=\"center\"><center>\n");
  PrintTableOpening(out, page.tableWidth);
  PrintSetupTextRows(out, page);
  PrintAlertLevelRow(out, page.smtpAlertLevel);
  PrintCheckBoxRows(out, page);
  PrintModerationSetupRows(out, page);
  PrintListLinkRow(out, page, "Spam Filter", "keywords", "Edit Spam Keywords");
  PrintListLinkRow(out, page, "IP Blockfile", "blockfilter", "Edit IP Blockfile");
  PrintSetupSubmitRow(out, page);
  out.Emit("</table><p>\n");
  PrintCreditWithWebsite(out, page.website);
  out.EmitFormat(" - <a href=\"%s?book=%s\">Guestbook</a> - <a href=\"%s?book=%s&admin\">"
             "Administration Page</a>",
             page.scriptName, page.bookName, page.scriptName, page.bookName);
  PrintFormPageEnd(out);
  return 0;
}

int ShowEditorPage(Output& out, const EditorPageValues& page) {
  PrintPageHead(out, page.cssHref, page.title, page.heading, page.headers);
  out.Emit("<span class=css>\n");
  out.EmitFormat("<fieldset><legend><b>%s</b></legend>\n", HtmlEscape(page.title));
  out.EmitFormat("<h2><center>%s</center></h2>", page.heading);
  out.EmitFormat("<form action=\"%s?admin&book=%s&%s\" name=\"form\" method=\"post\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName, page.actionWord);
  PrintTokenField(out, page.token);
  out.Emit("\n<div align=\"center\"><center>\n");
  PrintTableOpening(out, page.tableWidth);
  out.Emit("<tr>\n");
  out.Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">\n");
  out.EmitFormat("<TEXTAREA wrap=OFF name=\"text\" rows=\"10\" cols=\"%i\">",
             EditorColumns(page.tableWidth));
  PrintListText(out, page.listText);
  out.Emit("</TEXTAREA>\n");
  out.Emit("</td>\n");
  out.Emit("</tr>\n");
  out.Emit("<tr>\n");
  out.Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">"
       "<input TYPE=\"submit\" VALUE=\" Save \"/>");
  // The editors are opened from the setup page.
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s?admin&setup&book=%s\">Go Back</a>",
                 page.scriptName, page.bookName);
  out.Emit("</td>\n");
  out.Emit("</tr>\n");
  out.Emit("</table><p>\n");
  PrintCreditWithWebsite(out, page.website);
  PrintFormPageEnd(out);
  return 0;
}

int ShowConfirmPage(Output& out, const ConfirmPageValues& page) {
  PrintDocumentOpening(out, "<html><head>");
  out.EmitFormat("<title>%s - Confirm Action</title>\n", kProductName);
  out.EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
             HtmlEscape(page.cssHref));
  out.Emit("</head><body>\n");
  out.Emit("<center><b><br><br><br><br>");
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
  out.EmitFormat("\nClick to confirm %s</a><br><br>\n", page.message);
  out.Emit("<input TYPE=\"submit\" VALUE=\" Confirm \" />\n");
  out.EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\">Cancel</a>", HtmlEscape(page.cancelHref));
  out.Emit("</form>\n");
  out.Emit("</body></html>");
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
