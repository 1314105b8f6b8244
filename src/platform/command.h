#pragma once
// Running a command line through the system's command interpreter, /bin/sh,
// and what must be kept out of such a line.
#include <string>
#include <string_view>

namespace vellumo {

// Every character that /bin/sh gives a meaning of its own: each control
// character and these.
inline constexpr std::string_view kShellSpecialCharacters = "!\"#$%&'()*;<>?[\\]^`{|}~";

// The value without the characters above. A value from the request or the
// environment goes through this before it joins a command line, so that it
// can only ever be plain words of text there.
std::string WithoutShellSpecials(std::string_view value);

// Runs `/bin/sh -c commandLine` and waits for it to end. The command reads
// from /dev/null and writes to /dev/null: the request's page is on standard
// output, and nothing the command prints may reach the visitor, nor may it
// wait for input that will never come. Returns the command's exit status, or
// -1 when it could not be started or did not end normally.
int RunCommandLine(const std::string& commandLine);

}  // namespace vellumo
