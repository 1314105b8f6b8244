// The settings table's own rules, which the setup form and the README rely
// on, and the README's reference as it prints rows.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "settings/setting_table.h"
#include "settings/settings_reference.h"
#include "text/text.h"

namespace vellumo {
namespace {

using std::string;

bool Has(const string& text, const string& part) { return text.find(part) != string::npos; }

// One row a key, one key a field; every row says what it does; a row on the
// form has a label and a hint, and a plain number's hint names its range
// from the row; a number's choices lie in its range.
TEST(SettingTable, RowsAreWhole) {
  std::set<string> keys;
  std::set<string> fields;
  for (const SettingRow& row : kSettingTable) {
    EXPECT_TRUE(keys.insert(string(row.key)).second) << row.key;
    EXPECT_FALSE(row.about.empty()) << row.key;
    const bool member = row.kind == SettingKind::kFlag     ? row.flag.at != nullptr
                        : row.kind == SettingKind::kNumber ? row.number.at != nullptr
                                                           : row.text.at != nullptr;
    EXPECT_TRUE(member) << row.key;
    if (row.kind == SettingKind::kNumber) {
      EXPECT_LE(row.low, row.high) << row.key;
    }
    if (row.field.empty()) continue;
    EXPECT_TRUE(fields.insert(string(row.field)).second) << row.field;
    EXPECT_FALSE(row.label.empty()) << row.key;
    EXPECT_FALSE(row.hint.empty()) << row.key;
    if (row.kind == SettingKind::kNumber && row.choices.empty()) {
      EXPECT_TRUE(Has(string(row.hint), "%i to %i")) << row.key;
    }
    for (const SettingChoice& choice : row.choices) {
      if (row.kind != SettingKind::kNumber) continue;
      const long long value = ParseLeadingInt(choice.value);
      EXPECT_TRUE(value >= row.low && value <= row.high) << row.key << " " << choice.value;
    }
  }
}

// A row's cells come from its kind, default, range and field unless it says
// more; the three sections print in order.
TEST(SettingsReference, PrintsEachRowInItsSection) {
  const string reference = SettingsReference();
  for (const char* line : {
           "| `ShowAddresses` | Shows each signer's IP address on the guestbook page. The "
           "administration page always shows it. | `False` | flag | Setup page, \"Show IP "
           "Addresses\" |\n",
           "| `TableWidth` | The width, in pixels, of the pages' tables on a large screen. | `600` | "
           "200 to 975; values outside are clamped | Setup page, \"Table Width (px)\" |\n",
           "| `PurgeTempFiles` | Deletes the alert body files (`Vellumo-*.tmp`) of earlier days each "
           "time a new alert is prepared. | `True` | flag | by hand in Vellumo.ini |\n",
           "| `SiteAddress` | ",
       }) {
    EXPECT_TRUE(Has(reference, line)) << line;
  }
  const std::size_t config = reference.find("### `[Config]`");
  const std::size_t either = reference.find("### Either section");
  const std::size_t book = reference.find("### Each book's section");
  EXPECT_EQ(config, 0u);
  EXPECT_LT(config, either);
  EXPECT_LT(either, book);
  EXPECT_LT(reference.find("| `SiteAddress` |"), either);
  EXPECT_GT(reference.find("| `RecordCount` | "), book);
  EXPECT_TRUE(Has(reference, "| `RecordCount` | ") &&
              Has(reference.substr(reference.find("| `RecordCount` | ")), "| `0` | 0 or more |"));
}

}  // namespace
}  // namespace vellumo
