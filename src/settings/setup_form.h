#pragma once
// Reading the posted setup form into a book's settings, row by row of the
// settings table (setting_table.h).
#include <string>
#include <string_view>
#include <vector>

#include "settings/setting_table.h"

namespace vellumo {

// Applies the posted setup form (body and boundary) to the settings, field
// by field: a ticked check box is present and switches its setting on, an
// absent one switches it off; an empty field (or one of blanks) leaves its
// setting as it was. A number outside its row's range or that is no whole
// number, a choice that is none of its row's, and a text that breaks its
// row's rule are refused: the result names each such field by its label and
// says what it takes, and the caller saves nothing then.
std::vector<std::string> ReadSetupForm(std::string_view body, std::string_view boundary,
                                       LoadedSettings& settings);

}  // namespace vellumo
