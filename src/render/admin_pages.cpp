#include "render/admin_pages.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "text/format.h"
#include "render/credit_line.h"
#include "render/page.h"
#include "render/product.h"
#include "render/record_view.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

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
constexpr std::array<CheckBoxRow, 8> kCheckBoxRows = {{
    {"Allow New Books", "ac", &SetupPageValues::allowNewBooks},
    {"Allow Links", "al", &SetupPageValues::allowLinks},
    {"Allow HTML", "ah", &SetupPageValues::allowHTML},
    {"Block SPAM", "sf", &SetupPageValues::spamFilter},
    {"Block HotMail", "bh", &SetupPageValues::blockHotmail},
    {"Show Admin Link", "sl", &SetupPageValues::showAdminLink},
    {"Show Info Frameset", "si", &SetupPageValues::showFrame},
    {"Show IP Addresses", "sip", &SetupPageValues::showAddresses,
     "Visitors see each signer's IP address; the administration page always shows it"},
}};

// The hidden field that carries a form's token back.
void PrintTokenField(std::string_view token) {
  EmitFormat("<input type=\"hidden\" name=\"token\" value=\"%s\">", HtmlEscape(token));
}

// The editor's box is as wide as 9.8% of the table width, in columns.
constexpr int EditorColumns(int tableWidth) { return tableWidth * 98 / 1000; }

// The footer of the setup and editor pages, up to the website link; the
// caller adds its own links and then closes it.
void PrintCreditWithWebsite(std::string_view website) {
  Emit("<div class=menu>");
  EmitFormat("<small>%s", CreditLine());
  EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\" target=\"_blank\">Vellumo Website</a>", website);
}

// The end of the setup and editor pages, from the close of the footer's
// small text to the end of the page.
void PrintFormPageEnd() {
  Emit("</small>\n");
  Emit("</div>");
  Emit("</center></div>\n</form>\n");
  Emit("</fieldset></span>\n");
  Emit("</body>\n</html>\n");
  FlushOutput();
}

void PrintSetupLabelCell(std::string_view label) {
  EmitFormat("<td class=cellback width=\"%i%%\">%s</td>\n", kSetupLabelPercent, label);
}

// Values that go into the form are written with character references: a
// title or a filter holding a double quote or markup can neither break the
// form nor put anything on the administrator's page, and the browser sends
// back exactly the value that is stored.
void PrintSetupTextRows(const SetupPageValues& page) {
  Emit("<tr>\n");
  PrintSetupLabelCell("Book Title");
  EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"input\" NAME=\"bt\" SIZE=\"%i\" "
             "value=\"%s\"/></td>\n",
             kSetupValuePercent, kSetupBoxSize, HtmlEscape(page.title));
  Emit("</tr>\n");
  for (const TextBoxRow& row : kTextBoxRows) {
    Emit("<tr>\n");
    PrintSetupLabelCell(row.label);
    EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" "
               "value=\"%s\" /></td>\n",
               kSetupValuePercent, row.field, kSetupBoxSize, HtmlEscape(page.*row.value));
    Emit("</tr>\n");
  }
  for (const NumberRow& row : kNumberRows) {
    Emit("<tr>\n");
    PrintSetupLabelCell(row.label);
    EmitFormat("<td class=cellback width=\"%i%%\"><input TYPE=\"text\" NAME=\"%s\" SIZE=\"%i\" "
               "value=\"%i\" /></td>\n",
               kSetupValuePercent, row.field, kSetupBoxSize, page.*row.value);
    Emit("</tr>\n");
  }
}

// A level outside 0 ... 2 (a hand-edited settings file) selects no option.
void PrintAlertLevelRow(int alertLevel) {
  Emit("<tr>\n");
  PrintSetupLabelCell("SMTP Alert Level");
  EmitFormat("<td class=cellback width=\"%i%%\">", kSetupValuePercent);
  Emit("<select name=\"sa\">\n");
  for (const AlertOption& option : kAlertOptions) {
    EmitFormat("<option value=\"%i\"", option.level);
    if (option.level == alertLevel) Emit(" selected=\"selected\"");
    EmitFormat(">%s", option.text);
  }
  Emit("</select>\n");
  Emit("</tr>\n");
}

void PrintCheckBoxRows(const SetupPageValues& page) {
  for (const CheckBoxRow& row : kCheckBoxRows) {
    Emit("<tr>\n");
    PrintSetupLabelCell(row.label);
    EmitFormat("<td class=cellback width=\"%i%%\"><input type=\"checkbox\" name=\"%s\"",
               kSetupValuePercent, row.field);
    if (page.*row.value) Emit(" checked=\"true\"");
    Emit(">");
    if (!row.hint.empty()) EmitFormat(" <small>%s</small>", row.hint);
    Emit("</td>\n");
    Emit("</tr>\n");
  }
}

void PrintListLinkRow(const SetupPageValues& page, std::string_view label,
                      std::string_view actionWord, std::string_view linkText) {
  Emit("<tr>\n");
  PrintSetupLabelCell(label);
  EmitFormat("<td class=cellback width=\"%i%%\"><a href=\"%s?admin&%s&book=%s\">%s</a></td>\n",
             kSetupValuePercent, page.scriptName, actionWord, page.bookName, linkText);
  Emit("</tr>\n");
}

void PrintSetupSubmitRow() {
  Emit("<tr>\n");
  EmitFormat("<td class=cellback width=\"%i%%\" valign=\"middle\" align=\"center\">"
             "<input TYPE=\"submit\" VALUE=\" Submit \"/></td>\n",
             kSetupLabelPercent);
  EmitFormat("<td class=cellback width=\"%i%%\">", kSetupValuePercent);
  Emit("<a href=\"javascript:history.back()\">Go Back</a>");
  Emit("</td>\n");
}

// Shows the list in the editor's box as text: CR LF pairs become LF, and
// markup characters become character references, so the box shows the file
// and the browser posts back its very characters.
void PrintListText(std::string_view list) {
  std::string text;
  text.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i] == '\r' && i + 1 < list.size() && list[i + 1] == '\n') continue;
    text += list[i];
  }
  Emit(HtmlEscape(text));
}

}  // namespace

void ShowAdminPage(const AdminPageValues& page) {
  PrintPageHead(page.cssHref, page.title, "Administration", page.rawCgi);
  Emit("<body class=pagebody>\n");
  EmitFormat("<fieldset><legend><b>Administer %s - %s - ", page.bookName, HtmlEscape(page.title));
  if (page.recordCount >= 1) {
    EmitFormat("Record %i of %i</b></legend>\n", page.position, page.recordCount);
  } else {
    Emit("Empty Database</b></legend>\n");
  }
  Emit("<h2><center>Guestbook Administration</center></h2>");
  if (!page.notice.empty()) {
    EmitFormat("<p class=notice>%s</p>\n", HtmlEscape(page.notice));
  }
  PrintRecordMenu(page, "&admin");
  if (page.recordCount >= 1) {
    if (!page.record) {
      PrintErrorMessage(Format("Error: Record %i doesn't exist", page.position));
      return;
    }
    DrawRecord(*page.record, page.tableWidth, page.allowLinks, page.allowHTML, AddressRow::kShown);
    FlushOutput();
  }
  if (page.locked) {
    EmitFormat("<center><b>Database \"%s\" is locked - use \"Unlock\" to unlock it<p>",
               page.bookName);
  }
  Emit("<div class=menu>");
  EmitFormat("<center><small>%s", ReleaseCreditLine());
  EmitFormat("&nbsp;&nbsp;&nbsp;<a href=\"%s\" target=\"_blank\">%s</a></small></center>\n",
             page.website, page.website);
  Emit("</div>");
  Emit("</fieldset></body></html>");
  FlushOutput();
}

void PrintRecordMenu(const AdminPageValues& page, std::string_view extra) {
  const std::string_view scriptName = page.scriptName;
  const std::string_view bookName = page.bookName;
  const int recordCount = page.recordCount;
  const int position = page.position;
  Emit("<center><small>");
  Emit("<div class=menu>\n");
  if (recordCount > 0) {
    if (position < recordCount) {
      int newer = std::min(position, recordCount - 1) + 1;
      EmitFormat("<a href=\"%s?book=%s&prevrec&pos=last%s\">|&lt;&lt;</a>&nbsp;&nbsp;",
                 scriptName, bookName, extra);
      EmitFormat("<a href=\"%s?book=%s&prevrec&pos=%i%s\">Newer Entry</a>&nbsp;&nbsp;",
                 scriptName, bookName, newer, extra);
    } else {
      Emit("|&lt;&lt;&nbsp;&nbsp;Newer Entry&nbsp;&nbsp;");
    }
    // Delete names its entry as well as its place, so that a confirmation
    // sent after the book changed deletes that entry or nothing.
    if (!extra.empty() && EqualsNoCase(extra, "&admin") && page.record) {
      EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&delete&pos=%i&entry=%s%s\">Delete</a>"
                 "&nbsp;&nbsp;",
                 scriptName, bookName, position, EntryIdentity(page.record->record), extra);
    }
    if (position >= 2) {
      EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s&nextrec&pos=%i%s\">Older Entry</a>"
                 "&nbsp;&nbsp;",
                 scriptName, bookName, position - 1, extra);
      // The link to the oldest record carries prevrec, as it always has.
      EmitFormat("<a href=\"%s?book=%s&prevrec&pos=%i%s\">&gt;&gt;|</a>&nbsp;&nbsp;",
                 scriptName, bookName, 1, extra);
    } else {
      Emit("&nbsp;&nbsp;Older Entry&nbsp;&nbsp;&gt;&gt;|&nbsp;&nbsp;");
    }
  }
  EmitFormat("&nbsp;&nbsp;<a href=\"%s?book=%s\">Guestbook</a>&nbsp;&nbsp;", scriptName,
             bookName);
  Emit("&nbsp;&nbsp;<a href=\"/\">Home</a>&nbsp;&nbsp;");
  // Taking the book offline or online changes it, so it is a button that
  // posts a signed form, never a link; only the one that applies is offered.
  const std::string_view action = page.locked ? "unlock" : "lock";
  EmitFormat("&nbsp;&nbsp;<form class=inline action=\"%s?admin&%s&book=%s\" method=\"post\" "
             "enctype=\"multipart/form-data\">",
             scriptName, action, bookName);
  PrintTokenField(page.lockToken);
  EmitFormat("<input type=\"submit\" value=\"%s\"></form>&nbsp;&nbsp;",
             page.locked ? "Unlock" : "Lock");
  EmitFormat("&nbsp;&nbsp;<a href=\"%s?admin&setup&book=%s\">Setup</a>", scriptName, bookName);
  Emit("</div>");
  Emit("</small></center><p>\n");
}

int ShowSetupPage(const SetupPageValues& page) {
  PrintPageHead(page.cssHref, page.title, "Setup Page", page.rawCgi);
  Emit("<body class=pagebody>\n");
  Emit("<span class=css>\n");
  EmitFormat("<fieldset width=\"100%%\"><legend><b>Setup - %s</b></legend>\n",
             HtmlEscape(page.title));
  EmitFormat("<form action=\"%s?admin&book=%s&setup\" name=\"form\" method=\"POST\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName);
  PrintTokenField(page.token);
  Emit("\n<div align=\"center\"><center>\n");
  PrintTableOpening(page.tableWidth);
  PrintSetupTextRows(page);
  PrintAlertLevelRow(page.smtpAlertLevel);
  PrintCheckBoxRows(page);
  PrintListLinkRow(page, "Spam Filter", "keywords", "Edit Spam Keywords");
  PrintListLinkRow(page, "IP Blockfile", "blockfilter", "Edit IP Blockfile");
  PrintSetupSubmitRow();
  Emit("</table><p>\n");
  PrintCreditWithWebsite(page.website);
  EmitFormat(" - <a href=\"%s?book=%s\">Guestbook</a> - <a href=\"%s?book=%s&admin\">"
             "Administration Page</a>",
             page.scriptName, page.bookName, page.scriptName, page.bookName);
  PrintFormPageEnd();
  return 0;
}

int ShowEditorPage(const EditorPageValues& page) {
  PrintPageHead(page.cssHref, page.title, page.heading, page.rawCgi);
  Emit("<span class=css>\n");
  EmitFormat("<fieldset><legend><b>%s</b></legend>\n", HtmlEscape(page.title));
  EmitFormat("<h2><center>%s</center></h2>", page.heading);
  EmitFormat("<form action=\"%s?admin&book=%s&%s\" name=\"form\" method=\"post\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, page.bookName, page.actionWord);
  PrintTokenField(page.token);
  Emit("\n<div align=\"center\"><center>\n");
  PrintTableOpening(page.tableWidth);
  Emit("<tr>\n");
  Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">\n");
  EmitFormat("<TEXTAREA wrap=OFF name=\"text\" rows=\"10\" cols=\"%i\">",
             EditorColumns(page.tableWidth));
  PrintListText(page.listText);
  Emit("</TEXTAREA>\n");
  Emit("</td>\n");
  Emit("</tr>\n");
  Emit("<tr>\n");
  Emit("<td class=cellback width=\"100%\" valign=\"middle\" align=\"center\">"
       "<input TYPE=\"submit\" VALUE=\" Save \"/>");
  Emit("&nbsp;&nbsp;&nbsp;<a href=\"javascript:history.back()\">Go Back</a>");
  Emit("</td>\n");
  Emit("</tr>\n");
  Emit("</table><p>\n");
  PrintCreditWithWebsite(page.website);
  PrintFormPageEnd();
  return 0;
}

int ShowConfirmPage(const ConfirmPageValues& page) {
  Emit("<html><head>");
  EmitFormat("<title>%s - Confirm Action</title>\n", kProductName);
  EmitFormat("<link TYPE=\"text/css\" HREF=\"%s\" REL=\"stylesheet\" TITLE=\"standard\">\n",
             HtmlEscape(page.cssHref));
  Emit("</head><body>\n");
  Emit("<center><b><br><br><br><br>");
  // The query goes back as the request sent it: its "&" written as "&amp;"
  // reads back as "&", and no quote or bracket in it can leave the attribute.
  EmitFormat("<form action=\"%s?%s&confirm=yes\" name=\"form\" method=\"post\" "
             "enctype=\"multipart/form-data\">\n",
             page.scriptName, HtmlEscape(page.queryString));
  PrintTokenField(page.token);
  EmitFormat("\nClick to confirm %s</a><br><br>\n", page.message);
  Emit("<input TYPE=\"submit\" VALUE=\" Confirm \" />\n");
  Emit("&nbsp;&nbsp;&nbsp;<a href=\"javascript:history.back()\">Cancel</a>");
  Emit("</form>\n");
  Emit("</body></html>");
  FlushOutput();
  return 0;
}

}  // namespace vellumo
