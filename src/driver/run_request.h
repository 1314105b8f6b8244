#pragma once
// The request driver: one run of the program answers one request.
#include <string_view>

#include "cgi/cgi_request.h"
#include "text/output.h"

namespace vellumo {

// Answers one request: everything it reads comes from the request's value,
// everything it writes goes to out, which is flushed at the end. The
// executable's path locates the program's folder. Returns the exit status:
// 0 after a page or a benign refusal, 1 after refusing a bad request or
// client.
int RunRequest(const CgiRequest& request, Output& out, std::string_view executablePath);

}  // namespace vellumo
