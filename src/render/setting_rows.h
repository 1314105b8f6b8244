#pragma once
// The setup form's rows of settings, drawn from the settings table
// (settings/setting_table.h) in its order.
#include <string_view>

#include "settings/setting_table.h"
#include "text/output.h"
#include "text/translation.h"

namespace vellumo {

// The label cell of a setup form's row: the label, and under it the line on
// what the field does. Both are printed as given.
void PrintSetupLabelCell(Output& out, std::string_view label, std::string_view hint,
                         std::string_view field = {});

// A row for every setting on the setup form, holding its value in the
// settings: a text box for a text or a number, a check box for a flag, a
// list for a setting with choices. Labels, hints and choices are shown in
// the language.
void PrintSettingRows(Output& out, const LoadedSettings& settings, const Language& language);

}  // namespace vellumo
