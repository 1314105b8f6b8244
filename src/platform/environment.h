#pragma once
// The process environment, where the web server hands over the request.
// Absent and empty are different answers: a console start is told from a web
// request by variables that are absent, not merely empty.
#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// The value of the variable with exactly this name, or nothing when it is not set.
std::optional<std::string> GetEnvironment(std::string_view name);

// The value of the first variable whose name equals this one without regard to
// the case of ASCII letters, or nothing. Servers differ in how they spell some
// names ("SCRIPT_URI", "script_uri").
std::optional<std::string> GetEnvironmentNoCase(std::string_view name);

}  // namespace vellumo
