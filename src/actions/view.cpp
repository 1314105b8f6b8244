#include "actions/view.h"

#include <algorithm>
#include <array>
#include <climits>
#include <utility>
#include <vector>
#include <optional>
#include <string_view>

#include "cgi/query.h"
#include "render/guestbook_page.h"
#include "support/product.h"
#include "store/book_store.h"
#include "store/maintenance.h"
#include "support/time_format.h"
#include "text/text.h"

namespace vellumo {
namespace {

// What the page says after a post, by the word the post sent the browser on
// with.
struct PostNotice {
  std::string_view word;
  std::string_view notice;
};
constexpr std::array<PostNotice, 3> kPostNotices = {{
    {"posted", "Thank you for signing the guestbook"},
    {"already", "Your entry was already saved: it is in the book once"},
    {"held", "Thank you for signing the guestbook: your entry will appear once the administrator "
             "has approved it"},
}};

// The notice a post left for this page, or the one its address names.
std::string NoticeOf(const RequestContext& ctx) {
  if (!ctx.postedWord.empty()) return std::string(GuestbookNoticeOf(ctx.postedWord));
  std::optional<std::string_view> done = ctx.request.Parameter("done");
  return done ? std::string(GuestbookNoticeOf(*done)) : std::string();
}

// Below 1 becomes 1 first, then above the count becomes the count: a book
// without entries thus gets position 0, and the page starts it at 1.
int PositionOfNumber(std::string_view text, int recordCount) {
  long long position = ParseLeadingInt(text);
  if (position < 1) position = 1;
  if (position > recordCount) position = recordCount;
  return ClampInt(position, INT_MIN, INT_MAX);
}

GuestbookPageValues PageValuesOf(RequestContext& ctx, std::vector<NumberedRecord> records) {
  GuestbookPageValues page;
  page.records = std::move(records);
  page.title = ctx.book.title;
  // `noframe` leaves the frame out of this page alone; the setting stays.
  page.showFrame = ctx.book.showFrame && !ctx.request.Has("noframe");
  page.tableWidth = ctx.book.tableWidth;
  page.position = ctx.position;
  page.recordsPerPage = ctx.book.recordsPerPage;
  page.recordCount = ctx.recordCount;
  page.allowLinks = ctx.book.allowLinks;
  page.allowHTML = ctx.book.allowHTML;
  page.showAddresses = ctx.book.showAddresses;
  page.securePost = ctx.program.securePost;
  page.showAdminLink = ctx.book.showAdminLink;
  page.headers = ctx.headers;
  page.scriptName = ctx.scriptName;
  page.bookName = ctx.bookName;
  page.cssHref = ctx.cssHref;
  page.website = std::string(kProductWebsite);
  page.helpIndex = ctx.program.helpIndex;
  page.signatureKey = ctx.program.signatureKey;
  page.notice = NoticeOf(ctx);
  page.token = PostFormToken(ctx);
  return page;
}

}  // namespace

std::string_view GuestbookNoticeOf(std::string_view word) {
  for (const PostNotice& row : kPostNotices) {
    if (EqualsNoCase(word, row.word)) return row.notice;
  }
  return {};
}

void ResolvePosition(RequestContext& ctx) {
  std::optional<std::string_view> pos = ctx.request.Parameter("pos");
  if (!pos || pos->empty()) return;
  if (EqualsNoCase(*pos, "last")) {
    ctx.position = ctx.recordCount;
  } else if (EqualsNoCase(*pos, "first")) {
    ctx.position = 1;
  } else {
    ctx.position = PositionOfNumber(*pos, ctx.recordCount);
  }
}

Response ViewGuestbook(RequestContext& ctx) {
  BookPage page = StoreOf(ctx).ReadNewest(ctx.position, ctx.book.recordsPerPage);
  if (page.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, page.status, "the book could not be read");
  }
  // Others may have signed since the count: the menus follow the book as read.
  ctx.recordCount = std::max(ctx.recordCount, page.count);
  ShowGuestbookPage(ctx.out, PageValuesOf(ctx, std::move(page.records)));
  return 0;
}

}  // namespace vellumo
