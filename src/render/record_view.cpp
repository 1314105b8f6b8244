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
void PrintDateRow(Output& out, const EntryRecord& record, int inputCellWidth) {
  std::string longDate = FormatTime("l jS F Y", ParseRecordDate(FieldText(record.date), '/'));
  out.EmitFormat("<td class=cellback width=\"%i\">Date</td>", kLabelCellWidth);
  out.EmitFormat("<td class=cellback width=\"%i\">%s at ", inputCellWidth, HtmlEscape(longDate));
  out.EmitFormat("%s</td>", HtmlEscape(FieldText(record.time)));
  out.Emit("</tr>\n");
}

void PrintEntryRows(Output& out, const EntryRecord& record, int inputCellWidth, bool linksAllowed,
                    bool htmlAllowed, AddressRow addressRow) {
  PrintDateRow(out, record, inputCellWidth);
  if (addressRow == AddressRow::kShown) {
    PrintFieldRow(out, AddressText(record), "IP Address", inputCellWidth);
  }
  std::string_view email = FieldText(record.email);
  if (!email.empty()) {
    PrintContactRow(out, email, FieldText(record.name), inputCellWidth);
  } else {
    PrintFieldRow(out, FieldText(record.name), "Name", inputCellWidth);
  }
  PrintMessageRow(out, FieldText(record.message), kRecordSize, "Message", linksAllowed, htmlAllowed,
                  inputCellWidth);
}

}  // namespace

void PrintTableOpening(Output& out, int tableWidth) {
  out.EmitFormat("<table border=\"1\" cellspacing=\"0\" width=\"%i\" bordercolor=\"#808080\">\n",
             tableWidth);
}

void PrintPageMenu(Output& out, std::string_view scriptName, std::string_view bookName, int recordCount,
                   int recordsPerPage, int position, bool showFrame) {
  if (recordCount <= 0) return;
  out.Emit("<div class=\"menu small\">");
  if (position < recordCount) {
    long long newer = std::min<long long>(0LL + position + recordsPerPage, recordCount);
    out.EmitFormat("<a href=\"%s?book=%s&prev&pos=last\">|&lt;&lt;</a>&nbsp;&nbsp;", scriptName,
               bookName);
    out.EmitFormat("<a href=\"%s?book=%s&prev&pos=%i\">Previous Page</a>&nbsp;&nbsp;", scriptName,
               bookName, newer);
  } else {
    out.Emit("|&lt;&lt;&nbsp;&nbsp;Previous Page&nbsp;&nbsp;");
  }
  out.Emit(showFrame ? "<a href=\"/\">&nbsp;&nbsp;Home&nbsp;&nbsp;</a>&nbsp;&nbsp;"
                 : "&nbsp;&nbsp;&nbsp;&nbsp;");
  if (position >= 2) {
    long long older = std::max<long long>(0LL + position - recordsPerPage, 1);
    out.EmitFormat("<a href=\"%s?book=%s&next&pos=%i\">Next Page</a>&nbsp;&nbsp;", scriptName,
               bookName, older);
    out.EmitFormat("<a href=\"%s?book=%s&next&pos=%i\">&gt;&gt;|</a>", scriptName, bookName, 1);
  } else {
    out.Emit("Next Page&nbsp;&nbsp;&gt;&gt;|");
  }
  out.Emit("</div>\n");
}

void ShowRecords(Output& out, const std::vector<NumberedRecord>& records, int recordCount, int tableWidth,
                 bool linksAllowed, bool htmlAllowed, AddressRow addressRow) {
  if (recordCount <= 0) return;
  for (const NumberedRecord& numbered : records) {
    DrawRecord(out, numbered, tableWidth, linksAllowed, htmlAllowed, addressRow);
  }
  out.Flush();
}

void DrawRecord(Output& out, const NumberedRecord& numbered, int tableWidth, bool linksAllowed,
                bool htmlAllowed, AddressRow addressRow) {
  const EntryRecord& record = numbered.record;
  const int inputCellWidth = InputCellWidth(tableWidth);
  out.Emit("<div align=\"center\">");
  PrintTableOpening(out, tableWidth);
  out.Emit("<tr>\n");
  if (IsEmptyRecord(record)) {
    out.EmitFormat("<td class=cellback width=\"%i\">Record %i</td><td width=\"%i\">"
               "This record is empty or was deleted</td>\n",
               kLabelCellWidth, std::max(numbered.number, 1), inputCellWidth);
    out.Emit("</tr>\n");
  } else {
    PrintEntryRows(out, record, inputCellWidth, linksAllowed, htmlAllowed, addressRow);
  }
  out.Emit("</table></div>\n");
  out.Emit("<br>\n");
}

void PrintFieldRow(Output& out, std::string_view value, std::string_view label, int inputCellWidth) {
  if (value.empty()) {
    out.EmitFormat("<tr><td class=cellback width=\"%i\">%s</td><td class=cellback width=\"%i\">"
               "&nbsp;</td></tr>\n",
               kLabelCellWidth, label, inputCellWidth);
    return;
  }
  out.EmitFormat("<tr><td class=cellback width=\"%i\">%s</td><td class=cellback width=\"%i\">%s"
             "</td></tr>\n",
             kLabelCellWidth, label, inputCellWidth, HtmlEscape(value));
}

}  // namespace vellumo
