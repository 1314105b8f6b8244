#include "administration.h"

#include <string_view>

#include "routing.h"
#include "settings/ini.h"
#include "store/records.h"
#include "text/format.h"

namespace vellumo {
namespace {

constexpr std::string_view kCreateDisabledEvent = "Create-Disabled";
constexpr std::string_view kCreateDisabledFormat =
    "A book called \"%s\" doesn't exist yet<p>The administrator has disabled the creation of "
    "new books";

// The administration pages are not built yet. Until they are, every
// administrative action answers plainly, changes nothing and ends the run.
int NotAvailableYet(RequestContext& ctx) {
  return EndWithError(ctx, "Error: Administration is not available yet", 0);
}

}  // namespace

int EditListFile(RequestContext& ctx, ListFile) { return NotAvailableYet(ctx); }
int SaveSetup(RequestContext& ctx) { return NotAvailableYet(ctx); }
int ShowSetup(RequestContext& ctx) { return NotAvailableYet(ctx); }
int LockOrUnlockBook(RequestContext& ctx) { return NotAvailableYet(ctx); }
int AdministerBook(RequestContext& ctx) { return NotAvailableYet(ctx); }

// The refusals and the book's section come first, so that a book whose
// section names its data file is started with no stale count: its first view
// then writes the welcome record. Creating the data file itself after a
// confirmation is not built yet and answers plainly.
StepResult StartNewBook(RequestContext& ctx) {
  if (!ctx.program.allowNewBooks) {
    return RefuseClient(ctx, kCreateDisabledEvent, ctx.userAgent,
                        Format(kCreateDisabledFormat, ctx.bookName), 1);
  }
  if (StepResult end = CheckAddress(ctx, AddressGuard::kCreateBook)) return end;
  ctx.recordCount = 0;
  WriteIniInt(ctx.settingsPath, ctx.bookSection, kRecordCountKey, 0);
  if (ctx.dataFileNamed) return kGoOn;
  return EndWithError(ctx, "Error: Creating new books is not available yet", 0);
}

}  // namespace vellumo
