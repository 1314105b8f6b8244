/*
 * Writes the refusal line with the total over refused.days, then each reason's count in the order
 * byReason holds them.
 */
#include "render/refused_posts.h"

#include "text/output.h"

namespace vellumo {

void PrintRefusedPosts(Output& out, const RefusedPosts& refused) {
  out.EmitFormat("<p class=refused>Posts refused in the last %i days: ", refused.days);
  if (refused.total == 0) {
    out.Emit("none</p>\n");
    return;
  }
  out.EmitFormat("%i (", refused.total);
  // Empty before the first reason, so the list gets no leading comma.
  const char* separator = "";
  for (const RefusalReasonCount& row : refused.byReason) {
    out.EmitFormat("%s%s: %i", separator, row.reason, row.count);
    separator = ", ";
  }
  out.Emit(")</p>\n");
}

}  // namespace vellumo
