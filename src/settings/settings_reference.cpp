/*
 * Builds the Markdown settings reference by walking three fixed sections in order and, for each,
 * listing the table rows whose section matches. Each row therefore appears under one heading only.
 * A row becomes one pipe-separated line. Its default, accepted values and setter come from the
 * row's own text when that is non-empty, and otherwise are worked out from its kind, its range and
 * a default-constructed LoadedSettings.
 */
#include "settings/settings_reference.h"

#include <array>
#include <string_view>

#include "settings/setting_table.h"
#include "text/number.h"

namespace vellumo {
namespace {

struct ReferenceSection {
  SettingSection section;
  std::string_view heading;
  std::string_view introduction;  // a paragraph under the heading; may be empty
};

// This order is the output order, and a row whose section matches none of these three entries is
// never printed.
constexpr std::array<ReferenceSection, 3> kReferenceSections = {{
    {SettingSection::kConfig, "### `[Config]`: for the whole installation", ""},
    {SettingSection::kEither,
     "### Either section: in `[Config]` for all books, in a book's section for that book",
     "Each of these keys is read from `[Config]` first. A value in the book's own\n"
     "section then replaces it for that book."},
    {SettingSection::kBook, "### Each book's section", ""},
}};

constexpr std::string_view kTableHead =
    "| Key | Meaning | Default | Accepted values / range | Where it is set |\n"
    "|---|---|---|---|---|\n";

std::string Quoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// The default as the README writes it, when the row says no more.
std::string DefaultOf(const SettingRow& row) {
  // An empty text default is written as the word empty rather than as an empty pair of backticks.
  if (!row.defaultShown.empty()) return std::string(row.defaultShown);
  static const LoadedSettings defaults;
  switch (row.kind) {
    case SettingKind::kFlag:
      return Quoted(row.flag.of(defaults) ? "True" : "False");
    case SettingKind::kNumber:
      return Quoted(IntegerToText(row.number.of(defaults)));
    case SettingKind::kText:
      break;
  }
  const std::string& text = row.text.of(defaults);
  return text.empty() ? std::string("empty") : Quoted(text);
}

std::string AcceptedOf(const SettingRow& row) {
  if (!row.accepts.empty()) return std::string(row.accepts);
  if (row.kind == SettingKind::kFlag) return "flag";
  if (row.kind == SettingKind::kNumber) {
    // A row with low 0 and kNoUpperLimit gives "0 or more"; with low 1 and high 50 it gives "1 to
    // 50; values outside are clamped".
    if (row.high == kNoUpperLimit) return IntegerToText(row.low) + " or more";
    return IntegerToText(row.low) + " to " + IntegerToText(row.high) +
           "; values outside are clamped";
  }
  return "text";
}

std::string SetByOf(const SettingRow& row) {
  if (!row.setBy.empty()) return std::string(row.setBy);
  // A row without a form field is listed as set by hand; otherwise it is listed by its label on
  // the Setup page.
  if (row.field.empty()) return "by hand in Vellumo.ini";
  return "Setup page, \"" + std::string(row.label) + "\"";
}

std::string ReferenceLine(const SettingRow& row) {
  return "| " + Quoted(row.key) + " | " + std::string(row.about) + " | " + DefaultOf(row) + " | " +
         AcceptedOf(row) + " | " + SetByOf(row) + " |\n";
}

}  // namespace

std::string SettingsReference() {
  std::string reference;
  for (const ReferenceSection& part : kReferenceSections) {
    // A blank line goes only between sections, never before the first heading.
    if (!reference.empty()) reference += "\n";
    reference += std::string(part.heading) + "\n\n";
    if (!part.introduction.empty()) reference += std::string(part.introduction) + "\n\n";
    reference += kTableHead;
    for (const SettingRow& row : kSettingTable) {
      if (row.section == part.section) reference += ReferenceLine(row);
    }
  }
  return reference;
}

}  // namespace vellumo
