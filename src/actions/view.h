#pragma once
// Viewing a guestbook: which entries a page shows (the position) and what
// the guestbook page is given. A view writes nothing: a book without
// entries shows none (its welcome entry is written when it is created).
#include <string_view>

#include "actions/action.h"

namespace vellumo {

// Sets the position from `pos`: "last" (any case) is the newest entry,
// "first" (any case) the oldest; a number is read as atoi does and kept
// between 1 and the record count. Without a `pos`, or with an empty one, the
// position stays the newest entry.
void ResolvePosition(RequestContext& ctx);

// The guestbook page's one-line notice for the word that a post sent the
// browser on with ("posted", "already"); empty for any other word.
std::string_view GuestbookNoticeOf(std::string_view word);

// Shows the guestbook page at the position. Returns the exit status.
Response ViewGuestbook(RequestContext& ctx);

}  // namespace vellumo
