#include "render/refused_posts.h"

#include "text/output.h"

namespace vellumo {

void PrintRefusedPosts(const RefusedPosts& refused) {
  EmitFormat("<p class=refused>Posts refused in the last %i days: ", refused.days);
  if (refused.total == 0) {
    Emit("none</p>\n");
    return;
  }
  EmitFormat("%i (", refused.total);
  const char* separator = "";
  for (const RefusalReasonCount& row : refused.byReason) {
    EmitFormat("%s%s: %i", separator, row.reason, row.count);
    separator = ", ";
  }
  Emit(")</p>\n");
}

}  // namespace vellumo
