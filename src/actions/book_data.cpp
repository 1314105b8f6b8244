#include "actions/book_data.h"

#include <string>
#include <utility>
#include <vector>

#include "access/post_ledger.h"
#include "cgi/query.h"
#include "platform/directory.h"
#include "platform/files.h"
#include "render/admin_pages.h"
#include "render/page.h"
#include "store/book_export.h"
#include "store/book_store.h"
#include "store/erasure.h"
#include "support/mail_alert.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/number.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The held entries of a person whose data is erased, counted; and taken
// out of the pending file.
int HeldEntriesOf(RequestContext& ctx, const ErasureTarget& target) {
  const HeldEntries held = PendingOf(ctx).Read();
  return static_cast<int>(std::count_if(
      held.records.begin(), held.records.end(),
      [&target](const EntryRecord& record) { return EntryBelongsTo(record, target); }));
}

StoreStatus EraseHeldEntriesOf(RequestContext& ctx, const ErasureTarget& target) {
  return PendingOf(ctx)
      .RemoveWhere([&target](const EntryRecord& record) { return EntryBelongsTo(record, target); })
      .status;
}


constexpr std::string_view kFormatField = "format";
constexpr std::string_view kExportEvent = "Book-Exported";
// A download is written out in pieces of this many entries, so that a large
// book never sits whole in memory.
constexpr int kEntriesPerPiece = 256;

struct DownloadKind {
  std::string_view extension;
  std::string_view contentType;
};

DownloadKind KindOf(TransferFormat format) {
  if (format == TransferFormat::kCsv) return {"csv", "text/csv; charset=utf-8; header=present"};
  return {"json", "application/json; charset=utf-8"};
}

// The file name the browser offers: the book's name and the day, with any
// character a file name or the header line could stumble on made a "_".
std::string DownloadName(const RequestContext& ctx, TransferFormat format) {
  std::string name = ctx.bookName;
  for (char& c : name) {
    if (!IsAlnumAscii(c) && c != '-' && c != '_') c = '_';
  }
  return name + "-" + FormatTime("Y-m-d", CurrentTime()) + "." +
         std::string(KindOf(format).extension);
}

void PrintDownloadHeader(const RequestContext& ctx, TransferFormat format) {
  if (!ctx.out.sendHeader) return;
  if (ctx.headers.rawCgi) ctx.out.Emit("HTTP/1.0 200 OK\n");
  ctx.out.EmitFormat("Content-type: %s\n", KindOf(format).contentType);
  ctx.out.EmitFormat("Content-Disposition: attachment; filename=\"%s\"\n", DownloadName(ctx, format));
  // The entries carry e-mail and client addresses: no cache keeps a copy.
  AnswerHeaders headers = ctx.headers;
  headers.noStore = true;
  PrintSecurityLines(ctx.out, headers);
  ctx.out.Emit("\n");
}

constexpr std::string_view kWhoField = "who";
constexpr std::string_view kErasedEvent = "Address-Erased";
constexpr std::string_view kNotAnAddressFormat =
    "Error: \"%s\" is neither an e-mail address nor a client address<p>Nothing was changed";
constexpr std::string_view kEraseConfirmFormat = "erasure of everything \"%s\" left in \"%s\"\n";
constexpr std::string_view kNotErasedFormat =
    "Error: %s could not be changed<p>The entries before it in this list are erased; erase "
    "the address again to finish";
// The confirmation page names this many of the book's entries, then counts
// the rest.
constexpr int kEntriesNamed = 20;

// What an erasure would take, found before the administrator confirms it.
struct ErasurePlan {
  int bookEntries = 0;
  std::vector<std::string> shown;    // the first kEntriesNamed, as the page names them
  int heldEntries = 0;               // entries that wait for approval
  std::vector<CopyFinding> copies;   // the copies that hold something of the address
  // The event log files that mention the address, and in how many lines.
  std::vector<std::pair<std::string, int>> logs;
  std::vector<std::string> alertBodies;  // mail alert body files that name the person
  int ledgerLines = 0;                   // the post ledger's lines of the address
  bool Empty() const {
    return bookEntries == 0 && heldEntries == 0 && copies.empty() && logs.empty() &&
           alertBodies.empty() && ledgerLines == 0;
  }
};

// The mail alerts' body files that name the person: written from the
// administrator's template for the mail program, they may hold the client
// address ($ip) and whatever else the template asks for. Such a file is
// removed whole; a mail already handed over is beyond the program's reach.
std::vector<std::string> AlertBodiesOf(const RequestContext& ctx, const ErasureTarget& target) {
  std::vector<std::string> bodies;
  for (const std::string& path : AlertBodyFiles(ctx.tempDirectory)) {
    if (FileMentions(path, target)) bodies.push_back(path);
  }
  return bodies;
}

// The post ledger names its senders only by a keyed hash of their address,
// and its form lines name nobody; an erasure by address takes the address's
// sender lines all the same (those of its IPv6 /56 and /48 too, which other
// hosts of that site share: they only count towards the rate limit).
std::string LedgerKey(RequestContext& ctx) {
  const std::string* secret = SiteSecretOf(ctx);
  return LedgerKeyOf(secret ? *secret : std::string());
}

StepResult PlanErasure(RequestContext& ctx, const ErasureTarget& target, ErasurePlan& plan) {
  const StoreStatus read = StoreOf(ctx).ReadAll([&](const NumberedRecord& numbered) {
    if (IsEmptyRecord(numbered.record) || !EntryBelongsTo(numbered.record, target)) return true;
    if (++plan.bookEntries <= kEntriesNamed) plan.shown.push_back(EntryShown(numbered.record));
    return true;
  });
  if (read != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, read, "the book could not be read");
  }
  plan.heldEntries = HeldEntriesOf(ctx, target);
  for (const DataCopy& copy : CopiesOfDataFile(ctx.dataPath)) {
    CopyFinding finding = FindInCopy(copy, target);
    if (finding.entries > 0 || finding.removeWhole) plan.copies.push_back(std::move(finding));
  }
  for (const std::string& log : EventLogFiles(ctx.bookLogPath)) {
    const int lines = LogLinesMentioning(log, target);
    if (lines > 0) plan.logs.emplace_back(log, lines);
  }
  plan.alertBodies = AlertBodiesOf(ctx, target);
  if (!target.isEmail) {
    plan.ledgerLines = SenderLinesOf(PostLedgerFolder(ctx), LedgerKey(ctx), target.text);
  }
  return kGoOn;
}

std::string DescribePlan(const ErasurePlan& plan) {
  std::string text = "<p>" + Counted(plan.bookEntries, "entry", "entries") + " in the book";
  for (const std::string& shown : plan.shown) text += shown;
  const int unnamed = plan.bookEntries - static_cast<int>(plan.shown.size());
  if (unnamed > 0) text += Format("<p>and %s more", Counted(unnamed, "entry", "entries"));
  if (plan.heldEntries > 0) {
    text += Format("<p>%s waiting for approval", Counted(plan.heldEntries, "entry", "entries"));
  }
  for (const CopyFinding& copy : plan.copies) {
    text += Format("<p>%s: %s", HtmlEscape(FileNameOf(copy.path)),
                   copy.removeWhole ? std::string("the file is removed")
                                    : Counted(copy.entries, "entry", "entries"));
  }
  for (const auto& [log, lines] : plan.logs) {
    text += Format("<p>%s of the event log %s: the address becomes %s",
                   Counted(lines, "line", "lines"), HtmlEscape(FileNameOf(log)), kErasedMark);
  }
  if (!plan.alertBodies.empty()) {
    text += Format("<p>%s waiting for the mail program: removed",
                   Counted(static_cast<long long>(plan.alertBodies.size()), "mail alert body",
                           "mail alert bodies"));
  }
  if (plan.ledgerLines > 0) {
    text += Format("<p>%s of the post ledger", Counted(plan.ledgerLines, "line", "lines"));
  }
  return text;
}

Response AskForErasure(RequestContext& ctx, const ErasureTarget& target) {
  ErasurePlan plan;
  if (StepResult end = PlanErasure(ctx, target, plan)) return *end;
  const std::string query = AdminPageQuery(ctx);
  if (plan.Empty()) return RedirectAfterChange(ctx, query, "noneerased", FollowOn::kAdministration);
  const std::string message = Format(kEraseConfirmFormat, HtmlEscape(target.text), ctx.bookName) +
                              DescribePlan(plan);
  return AskForConfirmation(ctx, message, "erase", AdminPageQuery(ctx), {},
                            {{std::string(kWhoField), target.text}});
}

// The held entries first (so that no approval can move one into the book
// after the book's pass), the book, then each copy, the log, the mail
// alerts' body files and the post ledger: a failure on the way stops there
// and says what is left, and erasing again finishes the work.
Response CarryOutErasure(RequestContext& ctx, const ErasureTarget& target) {
  if (const StoreStatus held = EraseHeldEntriesOf(ctx, target); held != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, held, "nothing was erased");
  }
  const Deletion deletion = StoreOf(ctx).DeleteWhere(
      [&target](const EntryRecord& record) { return EntryBelongsTo(record, target); });
  if (deletion.status == StoreStatus::kFailed) {
    return EndWithError(ctx, deletion.message, deletion.exitStatus, kServerError);
  }
  if (deletion.status != StoreStatus::kDone) {
    return AnswerStoreTrouble(ctx, deletion.status, "nothing was erased");
  }
  ctx.recordCount = deletion.count;
  for (const DataCopy& copy : CopiesOfDataFile(ctx.dataPath)) {
    if (!EraseFromCopy(copy, target)) {
      return EndWithError(ctx, Format(kNotErasedFormat, HtmlEscape(copy.path)), 1, kServerError);
    }
  }
  for (const std::string& log : EventLogFiles(ctx.bookLogPath)) {
    if (MarkMentionsInLog(log, target) < 0) {
      return EndWithError(ctx, Format(kNotErasedFormat, HtmlEscape(log)), 1, kServerError);
    }
  }
  for (const std::string& body : AlertBodiesOf(ctx, target)) {
    if (!DeleteFile(body) && FileExists(body)) {
      return EndWithError(ctx, Format(kNotErasedFormat, HtmlEscape(body)), 1, kServerError);
    }
  }
  const std::string ledger = PostLedgerFolder(ctx);
  if (!target.isEmail && !EraseSenderLines(ledger, LedgerKey(ctx), target.text)) {
    return EndWithError(ctx, Format(kNotErasedFormat, HtmlEscape(ledger)), 1, kServerError);
  }
  // The event names how much went, never whose it was.
  LogRequestEvent(ctx, kErasedEvent,
                  Counted(static_cast<long long>(deletion.deleted.size()), "entry", "entries"));
  return RedirectAfterChange(ctx, "book=" + ctx.bookName + "&admin", "erased",
                             FollowOn::kAdministration);
}

}  // namespace

Response EraseAddress(RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return Response(0, FollowOn::kAdministration);
  const std::string typed = ctx.form.Field(kWhoField).value_or("");
  const std::optional<ErasureTarget> target = ReadErasureTarget(typed);
  if (!target) {
    return EndWithError(ctx, Format(kNotAnAddressFormat, HtmlEscape(typed.substr(0, 100))), 0,
                        kBadRequest);
  }
  return IsConfirmedPost(ctx) ? CarryOutErasure(ctx, *target) : AskForErasure(ctx, *target);
}

// The entries are read under one shared lock, so the file is the book at one
// moment; a read that fails halfway leaves a file that does not parse, and
// the event log says so, since the status line has gone out by then.
Response DownloadBook(RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return Response(0, FollowOn::kAdministration);
  const TransferFormat format = EqualsNoCase(ctx.form.Field(kFormatField).value_or(""), "csv")
                                    ? TransferFormat::kCsv
                                    : TransferFormat::kJson;
  PrintDownloadHeader(ctx, format);
  ExportWriter writer(format);
  ctx.out.Emit(writer.Opening());
  int pending = 0;
  const StoreStatus read = StoreOf(ctx).ReadAll([&](const NumberedRecord& numbered) {
    ctx.out.Emit(writer.Entry(numbered.record));
    if (++pending == kEntriesPerPiece) {
      ctx.out.Flush();
      pending = 0;
    }
    return true;
  });
  ctx.out.Emit(writer.Closing());
  ctx.out.Flush();
  LogRequestEvent(ctx, kExportEvent,
                  read == StoreStatus::kDone ? KindOf(format).extension : "cut short");
  return read == StoreStatus::kDone ? 0 : 1;
}

}  // namespace vellumo
