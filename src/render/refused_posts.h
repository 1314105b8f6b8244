#pragma once
// The administration page's line on the posts the book refused lately.
#include "support/refused_posts.h"
#include "text/output.h"

namespace vellumo {

// "Posts refused in the last 7 days: 5 (too many links: 3, hidden field
// filled in: 2)", or "none" in place of the numbers.
void PrintRefusedPosts(Output& out, const RefusedPosts& refused);

}  // namespace vellumo
