#pragma once
// The help pages: the program's own and the administrator's help index.
#include "actions/action.h"

namespace vellumo {

// `help`: the program's help page, from the banner lines and the website.
Response ShowHelp(RequestContext& ctx);

// `helpindex`: the administrator's help file (HelpIndex), copied to the
// client as it is, with its content type whatever SendHeader says; a file
// that is missing or cannot be read is answered 404 with the event "HELP:
// No Help Index Found".
Response ShowHelpIndex(RequestContext& ctx);

}  // namespace vellumo
