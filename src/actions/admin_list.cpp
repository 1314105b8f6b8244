/*
 * Builds the administration page's list of entries and reads back the entries ticked in it.
 * ReadEntryList takes the search from `q` and the start from `list`. With no search it reads one
 * page of the book downward from a record number. With a search it scans the whole book, keeps the
 * numbers of matching entries and reads each one on the current page by itself. Both paths set
 * newerStart and olderStart, where 0 means there is no such page.
 */
#include "actions/admin_list.h"

#include <algorithm>
#include <optional>
#include <string>

#include "cgi/query.h"
#include "store/book_store.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kSearchParameter = "q";
constexpr std::string_view kListParameter = "list";
// A search longer than this is cut: nobody types more, and every entry of
// the book is compared with it.
constexpr std::size_t kMaxSearch = 100;

std::string SearchText(const RequestContext& ctx) {
  std::optional<std::string_view> raw = ctx.request.Parameter(kSearchParameter);
  if (!raw) return std::string();
  // A percent-encoded character takes up to three bytes, so 3 * kMaxSearch raw bytes are enough to
  // decode a full-length search; the trimmed result is then cut to kMaxSearch.
  std::string text(raw->substr(0, 3 * kMaxSearch));
  PercentDecode(text, true, ' ');
  return std::string(Trim(text).substr(0, kMaxSearch));
}

int ListStart(const RequestContext& ctx) {
  std::optional<std::string_view> raw = ctx.request.Parameter(kListParameter);
  return raw ? ClampInt(ParseLeadingInt(*raw), 0, 2000000000) : 0;
}

int PerPage(const RequestContext& ctx) {
  return std::clamp(ctx.book.recordsPerPage, 1, kMaxListedEntries);
}

// A page of the book from a record number down.
StepResult ReadBookPage(RequestContext& ctx, EntryListValues& list) {
  const int count = ctx.recordCount;
  int start = ListStart(ctx);
  // A missing, zero or out-of-range start shows the newest page.
  if (start < 1 || start > count) start = count;
  const int perPage = PerPage(ctx);
  BookPage page = StoreOf(ctx).ReadNewest(start, perPage);
  if (page.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, page.status, "the book could not be read");
  }
  for (NumberedRecord& numbered : page.records) {
    if (numbered.number <= page.count) list.records.push_back(std::move(numbered));
  }
  // Example: count 50, start 20, perPage 10 gives newer 30 and older 10. With start 5, older is 0.
  list.newerStart = start < count ? std::min(start + perPage, count) : 0;
  list.olderStart = start - perPage >= 1 ? start - perPage : 0;
  return kGoOn;
}

// The entries a search finds, newest first, a page of them at a time; the
// list's starts count places in what was found, from 1.
StepResult ReadSearchPage(RequestContext& ctx, EntryListValues& list) {
  const BookStore store = StoreOf(ctx);
  std::vector<int> found;
  const StoreStatus read = store.ReadAll([&](const NumberedRecord& numbered) {
    if (!IsEmptyRecord(numbered.record) && RecordMatches(numbered.record, list.search)) {
      found.push_back(numbered.number);
    }
    return true;
  });
  if (read != StoreStatus::kDone) return AnswerStoreTrouble(ctx, read, "the book could not be read");
  // The numbers are reversed so that places in what was found run newest first.
  std::reverse(found.begin(), found.end());
  list.found = static_cast<int>(found.size());
  const int perPage = PerPage(ctx);
  // Example: 25 found, perPage 10, list=21 gives offset 20. That shows places 21 to 25, with newer
  // 11 and older 0. A start past the end falls back to the last place found.
  const int offset = std::clamp(ListStart(ctx) - 1, 0, std::max(list.found - 1, 0));
  for (int i = offset; i < std::min(offset + perPage, list.found); ++i) {
    // Each entry found is read again by its number; one that cannot be read by then is left out.
    BookPage page = store.ReadNewest(found[static_cast<std::size_t>(i)], 1);
    if (page.status == StoreStatus::kDone && !page.records.empty()) {
      list.records.push_back(std::move(page.records.front()));
    }
  }
  list.newerStart = offset > 0 ? std::max(offset - perPage, 0) + 1 : 0;
  list.olderStart = offset + perPage < list.found ? offset + perPage + 1 : 0;
  return kGoOn;
}

}  // namespace

bool RecordMatches(const EntryRecord& record, std::string_view search) {
  return ContainsNoCase(FieldText(record.name), search) ||
         ContainsNoCase(FieldText(record.email), search) ||
         ContainsNoCase(EntryAddress(record), search) ||
         ContainsNoCase(FieldText(record.message), search);
}

StepResult ReadEntryList(RequestContext& ctx, EntryListValues& list) {
  list.search = SearchText(ctx);
  list.deleteToken = AdminFormToken(ctx, "delete");
  // An empty book lists nothing, but the search text and the delete token are still set for the
  // page.
  if (ctx.recordCount < 1) return kGoOn;
  return list.search.empty() ? ReadBookPage(ctx, list) : ReadSearchPage(ctx, list);
}

std::vector<EntryRef> SelectedEntries(const RequestForm& form) {
  std::vector<EntryRef> entries;
  // Rows past kMaxListedEntries are never read. Missing values and values without a colon are
  // skipped.
  for (int row = 1; row <= kMaxListedEntries; ++row) {
    std::optional<std::string> value = form.Field("e" + std::to_string(row));
    if (!value) continue;
    const std::size_t colon = value->find(':');
    if (colon == std::string::npos) continue;
    EntryRef entry;
    entry.number = ClampInt(ParseLeadingInt(value->substr(0, colon)), 0, 2000000000);
    // The identity is cut to 16 characters. A number below 1 or an empty identity drops the row.
    entry.identity = value->substr(colon + 1, 16);
    if (entry.number >= 1 && !entry.identity.empty()) entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vellumo
