#include "render/setting_rows.h"

#include <string>

#include "text/format.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The setup form's label and value columns, as percentages of its table.
constexpr int kLabelPercent = 30;
constexpr int kValuePercent = 70;
constexpr int kBoxSize = 30;

// Values that go into the form are written with character references: a
// title or a filter holding a double quote or markup can neither break the
// form nor put anything on the administrator's page, and the browser sends
// back exactly the value that is stored.
void PrintTextBox(Output& out, std::string_view field, std::string_view value) {
  out.EmitFormat("<td class=cellback width=\"%i%%\"><input type=\"text\" name=\"%s\" id=\"%s\" "
                 "size=\"%i\" value=\"%s\"></td>\n",
                 kValuePercent, field, field, kBoxSize, HtmlEscape(value));
}

void PrintCheckBox(Output& out, std::string_view field, bool on) {
  out.EmitFormat(
      "<td class=cellback width=\"%i%%\"><input type=\"checkbox\" name=\"%s\" id=\"%s\"%s></td>\n",
      kValuePercent, field, field, on ? " checked=\"true\"" : "");
}

// The value as the row's choices hold it; a stored value that is none of
// them (a hand-edited file) shows as the choice it counts as.
std::string_view ChosenValue(const SettingRow& row, const std::string& value) {
  for (const SettingChoice& choice : row.choices) {
    if (EqualsNoCase(choice.value, value)) return choice.value;
  }
  return row.otherChoice;
}

void PrintChoiceList(Output& out, const SettingRow& row, const std::string& value,
                     const Language& language) {
  const std::string_view chosen = ChosenValue(row, value);
  out.EmitFormat("<td class=cellback width=\"%i%%\"><select name=\"%s\" id=\"%s\">\n", kValuePercent,
                 row.field, row.field);
  for (const SettingChoice& choice : row.choices) {
    out.EmitFormat("<option value=\"%s\"%s>%s</option>", choice.value,
                   choice.value == chosen ? " selected=\"selected\"" : "",
                   Tr(language, choice.text));
  }
  out.Emit("</select></td>\n");
}

void PrintValueCell(Output& out, const SettingRow& row, const LoadedSettings& settings,
                    const Language& language) {
  switch (row.kind) {
    case SettingKind::kFlag:
      PrintCheckBox(out, row.field, row.flag.of(settings));
      return;
    case SettingKind::kNumber: {
      const std::string number = IntegerToText(row.number.of(settings));
      if (row.choices.empty()) {
        PrintTextBox(out, row.field, number);
      } else {
        PrintChoiceList(out, row, number, language);
      }
      return;
    }
    case SettingKind::kText:
      if (row.choices.empty()) {
        PrintTextBox(out, row.field, row.text.of(settings));
      } else {
        PrintChoiceList(out, row, row.text.of(settings), language);
      }
      return;
  }
}

}  // namespace

// The label names the field by its id, the field's form name (a page holds
// each once); a row without a field of its own (a link to a list editor)
// passes no field and shows its label as text.
void PrintSetupLabelCell(Output& out, std::string_view label, std::string_view hint,
                         std::string_view field) {
  out.EmitFormat("<td class=cellback width=\"%i%%\">", kLabelPercent);
  if (field.empty()) {
    out.Emit(label);
  } else {
    out.EmitFormat("<label for=\"%s\">%s</label>", field, label);
  }
  if (!hint.empty()) out.EmitFormat("<br><small class=hint>%s</small>", hint);
  out.Emit("</td>\n");
}

void PrintSettingRows(Output& out, const LoadedSettings& settings, const Language& language) {
  for (const SettingRow& row : kSettingTable) {
    if (row.field.empty()) continue;
    out.Emit("<tr>\n");
    // A number's hint names its range from the row, so the two never differ.
    PrintSetupLabelCell(out, Tr(language, row.label),
                        Format(Tr(language, row.hint), row.low, row.high), row.field);
    PrintValueCell(out, row, settings, language);
    out.Emit("</tr>\n");
  }
}

}  // namespace vellumo
