#pragma once
// The version the tests expect the program to name, kept apart from the
// program's own (src/support/product.h) so that an expectation never reads the
// value it checks. A new version changes this line and the program's.
#include <string>
#include <string_view>

namespace vtest {

// As the Atom feed's generator names it.
inline constexpr std::string_view kVersionNumber = "1.27";
// As the pages, the banner and the help page name it.
inline const std::string kVersion = "v" + std::string(kVersionNumber);

}  // namespace vtest
