#include "posting.h"

namespace vellumo {

// Signing the book is not built yet. Until it is, a post is answered plainly
// and nothing is stored, so no visitor believes an entry was saved.
StepResult PostEntry(RequestContext& ctx) {
  return EndWithError(ctx, "Error: Signing the book is not available yet", 0);
}

}  // namespace vellumo
