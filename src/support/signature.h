#pragma once
// The post signature: the day's date ("Ymd"), scrambled with the runtime
// generator seeded from the signature key and written as 16 hex digits. The
// guestbook page puts it into the form's action; a post is accepted only with
// the signature of the day it is checked on. It binds the post to nothing
// else: not to the book, the client or the form's content.
#include <string>
#include <string_view>

#include "support/time_format.h"

namespace vellumo {

// The signature of the date of time.
std::string MakePostSignature(TimeValue time, std::string_view signatureKey);

// True when text is the signature of today's date (CurrentTime).
bool CheckPostSignature(std::string_view text, std::string_view signatureKey);
// The same check against the date of now.
bool CheckPostSignatureAt(std::string_view text, std::string_view signatureKey, TimeValue now);

}  // namespace vellumo
