#include "render/record_view.h"

#include <algorithm>

#include "render/entry_format.h"
#include "render/geometry.h"
#include "render/page.h"
#include "store/records.h"
#include "support/time_format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The codes a record carries when no country was known at posting time:
// none, the posting default, and the two spaces of converted old records.
bool IsCountryKnown(std::string_view geoCode, std::string_view geoName) {
  return !geoCode.empty() && geoCode != "--" && geoCode != "  " && !geoName.empty();
}

// The poster's whole address, followed by the country name in brackets when
// one is known.
std::string AddressText(const EntryRecord& record) {
  std::string text = EntryAddress(record);
  std::string_view geoName = FieldText(record.geo_name);
  if (IsCountryKnown(FieldText(record.geo_code), geoName)) {
    text += " (";
    text += geoName;
    text += ")";
  }
  return text;
}

// A record is bytes from a file, and a data file can be written by hand: the
// date and time are escaped like every other field, so that no record can
// put live markup on the page. (The long date is built from the parsed date
// and holds only names and digits; escaping it costs nothing and keeps it so.)
void PrintDateRow(const EntryRecord& record, int inputCellWidth) {
  std::string longDate = FormatTime("l jS F Y", ParseRecordDate(FieldText(record.date), '/'));
  EmitFormat("<td class=cellback width=\"%i\">Date</td>", kLabelCellWidth);
  EmitFormat("<td class=cellback width=\"%i\">%s at ", inputCellWidth, HtmlEscape(longDate));
  EmitFormat("%s</td>", HtmlEscape(FieldText(record.time)));
  Emit("</tr>\n");
}

void PrintEntryRows(const EntryRecord& record, int inputCellWidth, bool linksAllowed,
                    bool htmlAllowed, AddressRow addressRow) {
  PrintDateRow(record, inputCellWidth);
  if (addressRow == AddressRow::kShown) {
    PrintFieldRow(AddressText(record), "IP Address", inputCellWidth);
  }
  std::string_view email = FieldText(record.email);
  if (!email.empty()) {
    PrintContactRow(email, FieldText(record.name), inputCellWidth);
  } else {
    PrintFieldRow(FieldText(record.name), "Name", inputCellWidth);
  }
  PrintMessageRow(FieldText(record.message), kRecordSize, "Message", linksAllowed, htmlAllowed,
                  inputCellWidth);
}

}  // namespace

void PrintTableOpening(int tableWidth) {
  EmitFormat("<table border=\"1\" cellspacing=\"0\" width=\"%i\" bordercolor=\"#808080\">\n",
             tableWidth);
}

void PrintPageMenu(std::string_view scriptName, std::string_view bookName, int recordCount,
                   int recordsPerPage, int position, bool showFrame) {
  if (recordCount <= 0) return;
  Emit("<center><small>");
  Emit("<div class=menu>");
  if (position < recordCount) {
    long long newer = std::min<long long>(0LL + position + recordsPerPage, recordCount);
    EmitFormat("<a href=\"%s?book=%s&prev&pos=last\">|&lt;&lt;</a>&nbsp;&nbsp;", scriptName,
               bookName);
    EmitFormat("<a href=\"%s?book=%s&prev&pos=%i\">Previous Page</a>&nbsp;&nbsp;", scriptName,
               bookName, newer);
  } else {
    Emit("|&lt;&lt;&nbsp;&nbsp;Previous Page&nbsp;&nbsp;");
  }
  Emit(showFrame ? "<a href=\"/\">&nbsp;&nbsp;Home&nbsp;&nbsp;</a>&nbsp;&nbsp;"
                 : "&nbsp;&nbsp;&nbsp;&nbsp;");
  if (position >= 2) {
    long long older = std::max<long long>(0LL + position - recordsPerPage, 1);
    EmitFormat("<a href=\"%s?book=%s&next&pos=%i\">Next Page</a>&nbsp;&nbsp;", scriptName,
               bookName, older);
    EmitFormat("<a href=\"%s?book=%s&next&pos=%i\">&gt;&gt;|</a>", scriptName, bookName, 1);
  } else {
    Emit("Next Page&nbsp;&nbsp;&gt;&gt;|");
  }
  Emit("</div>");
  Emit("</small></center><p>\n");
}

void ShowRecords(const std::vector<NumberedRecord>& records, int recordCount, int tableWidth,
                 bool linksAllowed, bool htmlAllowed, AddressRow addressRow) {
  if (recordCount <= 0) return;
  for (const NumberedRecord& numbered : records) {
    DrawRecord(numbered, tableWidth, linksAllowed, htmlAllowed, addressRow);
  }
  FlushOutput();
}

void DrawRecord(const NumberedRecord& numbered, int tableWidth, bool linksAllowed,
                bool htmlAllowed, AddressRow addressRow) {
  const EntryRecord& record = numbered.record;
  const int inputCellWidth = InputCellWidth(tableWidth);
  Emit("<div align=\"center\">");
  PrintTableOpening(tableWidth);
  Emit("<tr>\n");
  if (IsEmptyRecord(record)) {
    EmitFormat("<td class=cellback width=\"%i\">Record %i</td><td width=\"%i\">"
               "This record is empty or was deleted</td>\n",
               kLabelCellWidth, std::max(numbered.number, 1), inputCellWidth);
    Emit("</tr>\n");
  } else {
    PrintEntryRows(record, inputCellWidth, linksAllowed, htmlAllowed, addressRow);
  }
  Emit("</table></div>\n");
  Emit("<br>\n");
}

void PrintFieldRow(std::string_view value, std::string_view label, int inputCellWidth) {
  if (value.empty()) {
    EmitFormat("<tr><td class=cellback width=\"%i\">%s</td><td class=cellback width=\"%i\">"
               "&nbsp;</td></tr>\n",
               kLabelCellWidth, label, inputCellWidth);
    return;
  }
  EmitFormat("<tr><td class=cellback width=\"%i\">%s</td><td class=cellback width=\"%i\">%s"
             "</td></tr>\n",
             kLabelCellWidth, label, inputCellWidth, HtmlEscape(value));
}

}  // namespace vellumo
