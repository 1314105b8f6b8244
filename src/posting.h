#pragma once
// Posting an entry: a POST to the guestbook without `confirm` is a visitor
// signing the book. The post is checked step by step, in a fixed order, and
// refused at the first check it fails: the form signature, the body, the
// name, the e-mail address, the message, banned HTML and banned keywords.
// Every refusal is written to the book's log; a refusal for spam also puts
// the client on the block list and answers with status 406. Only a post
// that passes every check touches the data file: one record is appended,
// "New-Entry" is logged, the mail alert runs when the book asks for one, and
// the guestbook page follows, anchored at the new entry.
#include <string_view>

#include "request.h"

namespace vellumo {

// Takes the post as a new entry. Nothing when the entry was appended (the
// record count and the position are then the new entry's number, and the
// guestbook page is to follow); else the exit status, the refusal already
// printed and logged.
StepResult PostEntry(RequestContext& ctx);

// The shape an e-mail address must have: at least 6 characters, something
// before the first '@' and at least four characters after it, and a last
// '.' after that '@' with at least two characters after it. Nothing else
// is looked at: spaces or a second '@' pass.
bool IsValidEmail(std::string_view text);

}  // namespace vellumo
