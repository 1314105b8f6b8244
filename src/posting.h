#pragma once
// Posting an entry: a POST to the guestbook without `confirm` is a visitor
// signing the book.
#include "request.h"

namespace vellumo {

// Takes the post as a new entry. Nothing when the run goes on to show the
// guestbook page; else the exit status, the answer already printed.
StepResult PostEntry(RequestContext& ctx);

}  // namespace vellumo
