/*
 * Serves a book's Atom feed and answers conditional requests from the data file's stamp alone.
 * ServeFeed turns the stamp into an entity tag and a whole-second change time. When the client's
 * headers show it already holds that version, only a 304 header goes out. Otherwise the newest
 * records are read, filtered and rendered, with links built by ProgramAddress. PrintFeedHeader
 * writes nothing when headers are off, and writes a status line only for raw CGI or a 304.
 */
#include "actions/feed.h"

#include <optional>
#include <string>

#include "platform/files.h"
#include "render/atom_feed.h"
#include "render/page.h"
#include "store/book_store.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kFeedContentType = "Content-type: application/atom+xml; charset=utf-8\n";

// The data file's version as a validator: its inode, size and the moment it
// last changed, so that an append, a deletion or a rename gives another one.
std::string EntityTag(const FileStamp& stamp) {
  // The three numbers are joined by hyphens inside double quotes, the quoted form HTTP entity tags
  // take.
  return Format("\"%i-%i-%i\"", static_cast<long long>(stamp.inode), stamp.size,
                stamp.modifiedNanoseconds);
}

// "Wed, 01 Jun 2011 14:03:09 GMT".
std::string HttpDate(long long epochSeconds) {
  const TimeValue utc = epochSeconds;
  return FormatTime("D, d M Y H:i:s", utc) + " GMT";
}

// Whether the client's copy is current: the same entity tag, or, without
// one, a date not older than the file's last change.
bool ClientHoldsCurrent(const RequestContext& ctx, const std::string& tag, long long modifiedSeconds) {
  if (std::optional<std::string_view> match = ctx.request.Env("HTTP_IF_NONE_MATCH")) {
    // The header may list several tags, so a substring search accepts any list that contains ours;
    // "*" matches every version. When this header is present, If-Modified-Since is never looked
    // at.
    return match->find(tag) != std::string::npos || Trim(*match) == "*";
  }
  if (std::optional<std::string_view> since = ctx.request.Env("HTTP_IF_MODIFIED_SINCE")) {
    // An exact text match with the date this program sends, so only a client echoing the
    // Last-Modified it was given counts as current; a later date in the same format does not.
    return Trim(*since) == HttpDate(modifiedSeconds);
  }
  return false;
}

void PrintFeedHeader(const RequestContext& ctx, const std::string& tag, long long modified,
                     bool notModified) {
  if (!ctx.out.sendHeader) return;
  if (notModified) {
    ctx.out.Emit(ctx.headers.rawCgi ? "HTTP/1.0 304 Not Modified\n" : "Status: 304 Not Modified\n");
  } else if (ctx.headers.rawCgi) {
    ctx.out.Emit("HTTP/1.0 200 OK\n");
  }
  // A 304 has no body, so it gets no content type, but it still carries ETag and Last-Modified.
  if (!notModified) ctx.out.Emit(kFeedContentType);
  ctx.out.EmitFormat("ETag: %s\n", tag);
  ctx.out.EmitFormat("Last-Modified: %s\n", HttpDate(modified));
  PrintSecurityLines(ctx.out, ctx.headers);
  ctx.out.Emit("\n");
}

}  // namespace

std::string ProgramAddress(const RequestContext& ctx) {
  const std::string_view site = Trim(ctx.program.siteAddress);
  if (!site.empty()) {
    std::string base(site);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + ctx.scriptName;
  }
  const std::string https = ctx.request.EnvText("HTTPS");
  const bool secure = EqualsNoCase(https, "on") || https == "1" ||
                      EqualsNoCase(ctx.request.EnvText("REQUEST_SCHEME"), "https");
  const std::string host = ctx.httpHost.empty() ? ctx.request.EnvText("SERVER_NAME")
                                                : ctx.httpHost;
  return std::string(secure ? "https://" : "http://") + host + ctx.scriptName;
}

Response ServeFeed(RequestContext& ctx) {
  FileStamp stamp;
  StampFile(ctx.dataPath, stamp);
  // HTTP dates have one-second resolution, so the nanoseconds are cut down, e.g.
  // 1700000000999999999 becomes 1700000000.
  const long long modified = stamp.modifiedNanoseconds / 1000000000LL;
  const std::string tag = EntityTag(stamp);
  if (ClientHoldsCurrent(ctx, tag, modified)) {
    PrintFeedHeader(ctx, tag, modified, true);
    ctx.out.Flush();
    // No record has been read and no body follows the header.
    return 0;
  }
  BookPage page = StoreOf(ctx).ReadNewest(ctx.recordCount, kFeedEntries);
  if (page.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, page.status, "the book could not be read");
  }
  AtomFeedInput feed;
  feed.bookName = ctx.bookName;
  feed.bookTitle = ctx.book.title;
  feed.programAddress = ProgramAddress(ctx);
  feed.feedAddress = feed.programAddress + "?book=" + ctx.bookName + "&feed";
  feed.allowLinks = ctx.book.allowLinks;
  feed.allowHtml = ctx.book.allowHTML;
  for (NumberedRecord& numbered : page.records) {
    // Records numbered past the page's count and empty records are left out of the feed.
    if (numbered.number > page.count || IsEmptyRecord(numbered.record)) continue;
    feed.entries.push_back(FeedEntry{numbered.number, numbered.record});
  }
  PrintFeedHeader(ctx, tag, modified, false);
  ctx.out.Emit(RenderAtomFeed(feed));
  ctx.out.Flush();
  return 0;
}

}  // namespace vellumo
