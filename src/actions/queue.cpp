// Moderation's actions. The store does the work of the files
// (store/pending_store.h); this file decides what a request asks for, writes
// the events and answers with the page.
#include "actions/queue.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "support/address_match.h"
#include "access/hold_rules.h"
#include "access/list_files.h"
#include "cgi/form.h"
#include "cgi/query.h"
#include "platform/clock.h"
#include "render/entry_format.h"
#include "render/queue_page.h"
#include "store/book_store.h"
#include "store/pending_store.h"
#include "support/event_log.h"
#include "support/mail_alert.h"
#include "support/moderation_link.h"
#include "text/format.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kApprovedEvent = "Held-Approved";
constexpr std::string_view kRejectedEvent = "Held-Rejected";
constexpr std::string_view kBlockedEvent = "Held-Blocked";
constexpr std::string_view kExpiredEvent = "Held-Expired";
constexpr std::string_view kPurgedEvent = "Address-Purged";
constexpr std::string_view kLinkForgedEvent = "Link-Forged";
constexpr std::string_view kLinkExpiredEvent = "Link-Expired";

constexpr std::string_view kEntryDetailFormat = "entry %s";
constexpr std::string_view kNumberDetailFormat = "entry %i";
constexpr std::string_view kByLink = " by link";
constexpr std::string_view kExpiredFormat = "%s held longer than %s";
constexpr std::string_view kPurgedFormat = "%s in the book, %s held";
// The ban of a rejected entry's address names what it was for.
constexpr std::string_view kBanKind = "rejected entry";

constexpr std::string_view kPurgeConfirmFormat =
    "deletion of every entry from %s in \"%s\"\n<p>%s in the book and %s held";

constexpr std::string_view kNoSecretMessage =
    "Error: This guestbook cannot check its links: its secret file could not be read or made "
    "beside the settings file<p>Nothing was changed";
constexpr std::string_view kLinkForgedMessage =
    "This link was not made by this guestbook, or not for this entry<p>Nothing was changed";
constexpr std::string_view kLinkExpiredMessage =
    "This link has expired: the links of a mail alert work for 7 days<p>Nothing was changed; "
    "decide on the entry in the list of held entries";
// What a decision link's page says, by what the link can still do.
constexpr std::string_view kAskFormat =
    "Click the button below to %s this entry of \"%s\". Following the link alone changes "
    "nothing.";
constexpr std::string_view kNoLongerHeld =
    "This entry is waiting for approval no longer: it was approved, rejected or dropped "
    "meanwhile. Nothing was changed.";
constexpr std::string_view kUsedFormat =
    "This link was used on %s at %s: the entry was %s. It does nothing more.";
constexpr std::string_view kUsedDateFormat = "l jS F Y";
constexpr std::string_view kUsedTimeFormat = "H:i";

// The words a decision's page is sent on with (their notices are in
// administration.cpp's kDoneNotices).
constexpr std::string_view kApprovedWord = "approved";
constexpr std::string_view kApprovedAllWord = "approvedall";
constexpr std::string_view kRejectedWord = "rejected";
constexpr std::string_view kRejectedAllWord = "rejectedall";
constexpr std::string_view kBlockedWord = "blocked";
constexpr std::string_view kDecidedWord = "decided";
constexpr std::string_view kNoneWord = "noneheld";
constexpr std::string_view kPurgedWord = "purged";

constexpr std::string_view kBulkField = "bulk";
constexpr std::string_view kPurgeField = "purge";
constexpr std::size_t kIdentityLength = 16;
// The list shows at most this many entries, the newest.
constexpr std::size_t kHeldShown = 100;
// The list's check boxes, "e1" to "e100".
constexpr int kMaxSelected = 100;

// A held entry's identity as a form or link carries it: 16 hex digits, as
// EntryIdentity writes them; empty for anything else.
std::string IdentityIn(std::string_view value) {
  const std::string_view text = Trim(value, " \t\r\n");
  const bool hex = text.size() == kIdentityLength &&
                   std::all_of(text.begin(), text.end(), [](char c) {
                     return IsDigitAscii(c) || (c >= 'A' && c <= 'F');
                   });
  return hex ? std::string(text) : std::string();
}

// --- The list of held entries -----------------------------------------------


Response BackToQueue(RequestContext& ctx, std::string_view word) {
  return RedirectAfterChange(ctx, QueuePageQuery(ctx), word, FollowOn::kQueue);
}

// The approved entries' events, each with its number in the book: they were
// appended together, so the last has lastNumber.
void LogApprovals(RequestContext& ctx, const Decided& decided, std::string_view suffix) {
  const int count = static_cast<int>(decided.records.size());
  for (int i = 0; i < count; ++i) {
    LogRequestEvent(ctx, kApprovedEvent,
                    Format(kNumberDetailFormat, decided.lastNumber - count + 1 + i) +
                        std::string(suffix));
  }
  if (count > 0) {
    ctx.recordCount = std::max(ctx.recordCount, decided.lastNumber);
    }
}

// The address of a rejected entry goes on the block list as a spam ban
// does, ending after BanDays.
void BlockAddressOf(RequestContext& ctx, const EntryRecord& record) {
  const std::string address = EntryAddress(record);
  const std::string identity = EntryIdentity(record);
  AppendBlockedAddress(ctx.blockListPath, address, BanReason{kBanKind, identity},
                       BanClock{CurrentTime(), ctx.program.banDays});
  LogRequestEvent(ctx, kBlockedEvent, address);
}

Response ApproveHeld(RequestContext& ctx, const std::vector<std::string>& identities, bool several) {
  const Decided decided = PendingOf(ctx).Approve(identities);
  if (decided.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, decided.status, "nothing was approved");
  }
  LogApprovals(ctx, decided, "");
  if (decided.records.empty()) return BackToQueue(ctx, kDecidedWord);
  return BackToQueue(ctx, several ? kApprovedAllWord : kApprovedWord);
}

Response RejectHeld(RequestContext& ctx, const std::vector<std::string>& identities, bool several,
               bool block) {
  const Decided decided = PendingOf(ctx).Reject(identities);
  if (decided.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, decided.status, "nothing was rejected");
  }
  for (const EntryRecord& record : decided.records) {
    LogRequestEvent(ctx, kRejectedEvent, Format(kEntryDetailFormat, EntryIdentity(record)));
    if (block) BlockAddressOf(ctx, record);
  }
  if (decided.records.empty()) return BackToQueue(ctx, kDecidedWord);
  if (block) return BackToQueue(ctx, kBlockedWord);
  return BackToQueue(ctx, several ? kRejectedAllWord : kRejectedWord);
}

Response ApproveOne(RequestContext& ctx, const std::string& identity) {
  return ApproveHeld(ctx, {identity}, false);
}
Response RejectOne(RequestContext& ctx, const std::string& identity) {
  return RejectHeld(ctx, {identity}, false, false);
}
Response RejectAndBlock(RequestContext& ctx, const std::string& identity) {
  return RejectHeld(ctx, {identity}, false, true);
}

// Every entry from the address of a held entry goes, in the book and among
// the held ones, once the administrator has seen how many. The held ones go
// first: an approval meanwhile can then only move an entry into the book
// before the book's pass, never after it.
Response PurgeAddress(RequestContext& ctx, const std::string& identity) {
  const HeldEntries held = PendingOf(ctx).Read();
  if (held.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, held.status, "the held entries could not be read");
  }
  const auto named = std::find_if(held.records.begin(), held.records.end(),
                                  [&](const EntryRecord& r) { return EntryIdentity(r) == identity; });
  if (named == held.records.end()) return BackToQueue(ctx, kDecidedWord);
  const std::string address = EntryAddress(*named);
  const auto fromAddress = [address](const EntryRecord& record) {
    return SameSigner(record, address, "");
  };
  if (!IsConfirmedPost(ctx)) {
    int inBook = 0;
    const StoreStatus read = StoreOf(ctx).ReadAll([&](const NumberedRecord& numbered) {
      inBook += fromAddress(numbered.record) ? 1 : 0;
      return true;
    });
    if (read != StoreStatus::kDone) return AnswerStoreTrouble(ctx, read, "the book could not be read");
    const long long waiting = std::count_if(held.records.begin(), held.records.end(), fromAddress);
    const std::string message =
        Format(kPurgeConfirmFormat, HtmlEscape(address), ctx.bookName,
               Counted(inBook, "entry", "entries"), Counted(waiting, "entry", "entries"));
    return AskForConfirmation(ctx, message, "moderate", QueuePageQuery(ctx), {},
                              {{std::string(kPurgeField), identity}});
  }
  const Decided removed = PendingOf(ctx).RemoveWhere(fromAddress);
  if (removed.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, removed.status, "nothing was deleted");
  }
  const Deletion deletion = StoreOf(ctx).DeleteWhere(fromAddress);
  if (StepResult end = TakeDeletion(ctx, deletion, "the book's entries were not deleted")) {
    return *end;
  }
  LogRequestEvent(ctx, kPurgedEvent,
                  Format(kPurgedFormat,
                         Counted(static_cast<long long>(deletion.deleted.size()), "entry", "entries"),
                         Counted(static_cast<long long>(removed.records.size()), "entry", "entries")));
  return BackToQueue(ctx, kPurgedWord);
}

// The buttons of one entry's row, each a field holding the entry's identity.
struct RowAction {
  std::string_view field;
  Response (*act)(RequestContext&, const std::string&);
};
constexpr std::array<RowAction, 4> kRowActions = {{
    {"approve", ApproveOne},
    {"reject", RejectOne},
    {"block", RejectAndBlock},
    {kPurgeField, PurgeAddress},
}};

// The ticked entries ("e1" to "e100"), in the order of the form.
std::vector<std::string> SelectedIdentities(const RequestForm& form) {
  std::vector<std::string> identities;
  for (int row = 1; row <= kMaxSelected; ++row) {
    const std::string identity = IdentityIn(form.Field("e" + std::to_string(row)).value_or(""));
    if (!identity.empty()) identities.push_back(identity);
  }
  return identities;
}

Response DecideSelected(RequestContext& ctx, std::string_view word) {
  const std::optional<Decision> decision = DecisionOf(word);
  const std::vector<std::string> identities = SelectedIdentities(ctx.form);
  if (!decision || identities.empty()) return BackToQueue(ctx, kNoneWord);
  if (*decision == Decision::kApprove) return ApproveHeld(ctx, identities, true);
  return RejectHeld(ctx, identities, true, false);
}

// --- Decision links ---------------------------------------------------------

// A moment of the ledger (UTC seconds) on the local clock.
TimeValue LocalTimeOf(std::int64_t epochSeconds) {
  return CurrentTime() - (CurrentEpochSeconds() - epochSeconds);
}

DecisionPageValues LinkPageOf(RequestContext& ctx, const DecisionTarget& target,
                              std::string_view token) {
  DecisionPageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.cssHref = ctx.cssHref;
  page.headers = ctx.headers;
  page.tableWidth = ctx.book.tableWidth;
  page.query = DecisionQuery(target, token);
  page.token = AdminFormToken(ctx, "decide");
  page.decision = std::string(DecisionWord(target.decision));
  page.notice = std::string(DoneNoticeOf(ctx.request.Parameter("done")));
  return page;
}

std::string UsedMessage(const UsedLink& used) {
  const TimeValue at = LocalTimeOf(used.time);
  const std::string outcome = EqualsNoCase(used.decision, "approve") ? "approved" : "rejected";
  return Format(kUsedFormat, FormatTime(kUsedDateFormat, at), FormatTime(kUsedTimeFormat, at),
                outcome);
}

// The link's page before it is used: the entry and the button, while it
// waits.
Response AskForLinkDecision(RequestContext& ctx, DecisionPageValues& page,
                       const DecisionTarget& target) {
  const HeldEntries held = PendingOf(ctx).Read();
  if (held.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, held.status, "the held entries could not be read");
  }
  for (const EntryRecord& record : held.records) {
    if (EntryIdentity(record) != target.identity) continue;
    page.entry = record;
    page.message = Format(kAskFormat, page.decision, HtmlEscape(ctx.book.title));
    return ShowDecisionPage(ctx.out, page);
  }
  page.message = std::string(kNoLongerHeld);
  return ShowDecisionPage(ctx.out, page);
}

// The link's decision, made once: the ledger of used links stays locked from
// its look until the use is recorded. Nothing: decided, and the word of its
// notice is in word; else the exit status of the page shown.
StepResult DecideOnce(RequestContext& ctx, DecisionPageValues& page, const DecisionTarget& target,
                      const TokenParts& parts, UsedLinks& ledger, std::string_view& word) {
  const PendingStore pending = PendingOf(ctx);
  const bool approve = target.decision == Decision::kApprove;
  const Decided decided =
      approve ? pending.Approve({target.identity}) : pending.Reject({target.identity});
  if (decided.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, decided.status, "nothing was decided");
  }
  if (decided.records.empty()) {
    page.message = std::string(kNoLongerHeld);
    return ShowDecisionPage(ctx.out, page);
  }
  const std::int64_t now = CurrentEpochSeconds();
  ledger.Record(UsedLink{now, parts.nonce, std::string(DecisionWord(target.decision)),
                         target.book, target.identity},
                now);
  if (approve) {
    LogApprovals(ctx, decided, kByLink);
  } else {
    LogRequestEvent(ctx, kRejectedEvent,
                    Format(kEntryDetailFormat, target.identity) + std::string(kByLink));
  }
  word = approve ? kApprovedWord : kRejectedWord;
  return kGoOn;
}

}  // namespace

Response ShowQueue(RequestContext& ctx) {
  TidyHeldEntries(ctx);
  const HeldEntries held = PendingOf(ctx).Read();
  if (held.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, held.status, "the held entries could not be read");
  }
  QueuePageValues page;
  page.title = ctx.book.title;
  page.scriptName = ctx.scriptName;
  page.bookName = ctx.bookName;
  page.cssHref = ctx.cssHref;
  page.headers = ctx.headers;
  page.moderation = ctx.book.moderation;
  page.heldDays = ctx.book.heldDays;
  for (auto at = held.records.rbegin(); at != held.records.rend() && page.records.size() < kHeldShown;
       ++at) {
    page.records.push_back(*at);
  }
  page.heldCount = static_cast<int>(held.records.size());
  page.notice = std::string(DoneNoticeOf(ctx.request.Parameter("done")));
  page.token = AdminFormToken(ctx, "moderate");
  return ShowQueuePage(ctx.out, page);
}

Response ModerateQueue(RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return ShowQueue(ctx);
  if (StepResult end = ReadRequestForm(ctx)) return *end;
  for (const RowAction& action : kRowActions) {
    const std::optional<std::string> value = ctx.form.Field(action.field);
    if (!value) continue;
    const std::string identity = IdentityIn(*value);
    if (identity.empty()) return BackToQueue(ctx, kDecidedWord);
    return action.act(ctx, identity);
  }
  if (const std::optional<std::string> bulk = ctx.form.Field(kBulkField)) {
    return DecideSelected(ctx, *bulk);
  }
  return BackToQueue(ctx, kNoneWord);
}

// The link is checked before anything else is looked at, for a GET as for a
// POST; only a good link reads the ledger or the held entries.
Response DecideByLink(RequestContext& ctx) {
  const std::optional<Decision> decision = DecisionOf(ctx.request.Parameter("decide").value_or(""));
  const std::string identity = IdentityIn(ctx.request.Parameter("entry").value_or(""));
  const std::string token(ctx.request.Parameter("link").value_or(""));
  if (!decision || identity.empty()) {
    return RefuseClient(ctx, kLinkForgedEvent, ctx.userAgent, kLinkForgedMessage, 1, kForbidden);
  }
  const std::string* secret = SiteSecretOf(ctx);
  if (secret == nullptr) return EndWithError(ctx, kNoSecretMessage, 1, kServerError);
  const DecisionTarget target{ctx.bookName, identity, *decision};
  TokenParts parts;
  switch (CheckDecisionToken(*secret, target, token, CurrentEpochSeconds(), &parts)) {
    case TokenCheck::kValid:
    case TokenCheck::kTooFresh:
      break;
    case TokenCheck::kExpired:
      return RefuseClient(ctx, kLinkExpiredEvent, ctx.userAgent, kLinkExpiredMessage, 0,
                          kForbidden);
    // A link dated ahead of the clock was not made by it.
    case TokenCheck::kMissing:
    case TokenCheck::kForged:
    case TokenCheck::kAhead:
      return RefuseClient(ctx, kLinkForgedEvent, ctx.userAgent, kLinkForgedMessage, 1,
                          kForbidden);
  }
  DecisionPageValues page = LinkPageOf(ctx, target, token);
  std::string_view word;
  {
    UsedLinks ledger(ctx.programDirectory + std::string(kUsedLinksFileName));
    if (!ledger.held()) return AnswerStoreTrouble(ctx, StoreStatus::kBusy, "nothing was decided");
    if (std::optional<UsedLink> used = FindUsedLink(ledger.lines(), parts.nonce)) {
      page.message = UsedMessage(*used);
      return ShowDecisionPage(ctx.out, page);
    }
    if (!IsPostRequest(ctx)) return AskForLinkDecision(ctx, page, target);
    TidyHeldEntries(ctx);
    if (StepResult end = DecideOnce(ctx, page, target, parts, ledger, word)) return *end;
  }
  // The ledger is let go first: the page that follows reads it again.
  return RedirectAfterChange(ctx, DecisionQuery(target, token), word, FollowOn::kDecisionLink);
}

}  // namespace vellumo
