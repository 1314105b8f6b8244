#include "book_data.h"

#include <string>

#include "administration.h"
#include "render/page.h"
#include "store/book_export.h"
#include "store/book_store.h"
#include "support/time_format.h"
#include "text/format.h"
#include "text/output.h"
#include "text/text.h"

namespace vellumo {
namespace {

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
  if (!SendHeader()) return;
  if (ctx.rawCgi) Emit("HTTP/1.0 200 OK\n");
  EmitFormat("Content-type: %s\n", KindOf(format).contentType);
  EmitFormat("Content-Disposition: attachment; filename=\"%s\"\n", DownloadName(ctx, format));
  // The entries carry e-mail and client addresses: no cache keeps a copy.
  Emit("Cache-Control: no-store\n");
  Emit("X-Content-Type-Options: nosniff\n\n");
}

}  // namespace

// The entries are read under one shared lock, so the file is the book at one
// moment; a read that fails halfway leaves a file that does not parse, and
// the event log says so, since the status line has gone out by then.
int DownloadBook(RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return ShowAdministration(ctx);
  const TransferFormat format = EqualsNoCase(ctx.form.Field(kFormatField).value_or(""), "csv")
                                    ? TransferFormat::kCsv
                                    : TransferFormat::kJson;
  PrintDownloadHeader(ctx, format);
  ExportWriter writer(format);
  Emit(writer.Opening());
  int pending = 0;
  const StoreStatus read = StoreOf(ctx).ReadAll([&](const NumberedRecord& numbered) {
    Emit(writer.Entry(numbered.record));
    if (++pending == kEntriesPerPiece) {
      FlushOutput();
      pending = 0;
    }
    return true;
  });
  Emit(writer.Closing());
  FlushOutput();
  LogRequestEvent(ctx, kExportEvent,
                  read == StoreStatus::kDone ? KindOf(format).extension : "cut short");
  return read == StoreStatus::kDone ? 0 : 1;
}

}  // namespace vellumo
