// The help pages: the program's own (`help`), answered before the book is
// examined and before the settings are read, so that a bad book name never
// hides it and the built-in defaults govern it; and the administrator's
// help index (`helpindex`, the HelpIndex setting).
#include "actions/help.h"

#include <string>
#include <string_view>

#include "platform/files.h"
#include "render/page.h"
#include "support/product.h"
#include "text/format.h"
#include "text/limits.h"
#include "text/output.h"

namespace vellumo {
namespace {

constexpr std::string_view kNoHelpIndexEvent = "HELP: No Help Index Found";
constexpr std::string_view kNoHelpIndexFormat = "Error: Can't find online help index page \"%s\"";

// The name shown when the help index is missing: the part after the last
// separator of either kind, since the setting may have been written on
// another system.
std::string_view HelpIndexFileName(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\");
  std::string_view name = separator == std::string_view::npos ? path : path.substr(separator + 1);
  return name.substr(0, kMaxPath);
}

}  // namespace

Response ShowHelp(RequestContext& ctx) {
  ShowHelpPage(ctx.out, BannerLines, kProductWebsite);
  return 0;
}

// The administrator's help file is copied to the client as it is, with its
// content type whatever SendHeader says. A file that exists but cannot be
// read counts as missing, so the client never gets a header and no page.
Response ShowHelpIndex(RequestContext& ctx) {
  const std::string& path = ctx.program.helpIndex;
  if (!path.empty() && ReadableFileSize(path) >= 0) {
    PrintResponseHeader(ctx.out, ResponseKind::kHelpIndex, ctx.headers);
    ctx.out.EmitFile(path);
    ctx.out.Flush();
    return 0;
  }
  LogRequestEvent(ctx, kNoHelpIndexEvent, "");
  return EndWithError(ctx, Format(kNoHelpIndexFormat, HelpIndexFileName(path)), 0, kNotFound);
}

}  // namespace vellumo
