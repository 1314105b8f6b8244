#include "viewing.h"

#include <climits>
#include <optional>
#include <string_view>

#include "cgi/query.h"
#include "render/guestbook_page.h"
#include "render/product.h"
#include "store/maintenance.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Below 1 becomes 1 first, then above the count becomes the count: a book
// without entries thus gets position 0, and the page starts it at 1.
int PositionOfNumber(std::string_view text, int recordCount) {
  long long position = ParseLeadingInt(text);
  if (position < 1) position = 1;
  if (position > recordCount) position = recordCount;
  return ClampInt(position, INT_MIN, INT_MAX);
}

GuestbookPageValues PageValuesOf(const RequestContext& ctx) {
  GuestbookPageValues page;
  page.dataPath = ctx.dataPath;
  page.title = ctx.book.title;
  page.showFrame = ctx.book.showFrame;
  page.tableWidth = ctx.book.tableWidth;
  page.position = ctx.position;
  page.recordsPerPage = ctx.book.recordsPerPage;
  page.recordCount = ctx.recordCount;
  page.allowLinks = ctx.book.allowLinks;
  page.allowHTML = ctx.book.allowHTML;
  page.securePost = ctx.program.securePost;
  page.showAdminLink = ctx.book.showAdminLink;
  page.rawCgi = ctx.rawCgi;
  page.scriptName = ctx.scriptName;
  page.bookName = ctx.bookName;
  page.cssHref = ctx.cssHref;
  page.website = std::string(kProductWebsite);
  page.helpIndex = ctx.program.helpIndex;
  page.signatureKey = ctx.program.signatureKey;
  return page;
}

}  // namespace

void ResolvePosition(RequestContext& ctx) {
  std::optional<std::string_view> pos = GetParameter("pos");
  if (!pos || pos->empty()) return;
  if (EqualsNoCase(*pos, "last")) {
    ctx.position = ctx.recordCount;
  } else if (EqualsNoCase(*pos, "first")) {
    ctx.position = 1;
  } else {
    ctx.position = PositionOfNumber(*pos, ctx.recordCount);
  }
}

// The welcome record makes a new book's first page show something. When it
// cannot be written the book is shown all the same, without entries.
int ViewGuestbook(RequestContext& ctx) {
  if (ctx.recordCount < 1) {
    AddWelcomeRecord(BookFilesOf(ctx), ctx.recordCount);
    ctx.position = 1;
  }
  return ShowGuestbookPage(PageValuesOf(ctx));
}

}  // namespace vellumo
