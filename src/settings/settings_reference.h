#pragma once
// The README's settings reference, printed from the settings table
// (setting_table.h): a table of keys for each section, in the table's order.
#include <string>

namespace vellumo {

// The reference as Markdown: a heading, an optional paragraph and a table
// for `Config`, for the keys of either section and for a book's section.
// scripts/update-settings-reference.sh puts it into README.md between its
// two marker comments.
std::string SettingsReference();

}  // namespace vellumo
