#pragma once
// File-name wildcards as a directory listing understands them: '*' stands for
// any run of characters (none included), '?' for exactly one, and letters
// compare without regard to case.
#include <string_view>

namespace vellumo {

bool MatchWildcardNoCase(std::string_view pattern, std::string_view name);

}  // namespace vellumo
