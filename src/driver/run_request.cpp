// The road of one request, in order: start-up, the settings, the client
// behind a trusted proxy, completing start-up, the access decisions, the
// record count, the position, and one action. Each step either lets the run
// go on or ends it with an exit status, which goes back up to main.
#include "driver/run_request.h"

#include "actions/view.h"
#include "cgi/form.h"
#include "driver/guards.h"
#include "driver/routes.h"
#include "driver/startup.h"
#include "render/page.h"

namespace vellumo {
namespace {

// A POST is often answered without its body being read: the offline page, a
// refused client, a confirmation. What is left of its body is read and
// dropped before the run ends, so that it ends only once the web server has
// handed all of it over: a gateway such as fcgiwrap (nginx) that is still
// writing the body when the program has ended answers the client with an
// error of its own in place of the page. A body above MaxBodyBytes is the
// exception: it is left where it is, since reading hundreds of megabytes to
// throw them away would hold the run for as long as the client cares to
// send; the web server's own limit (deploy/) refuses such a body first.
void DropUnreadPostBody(const RequestContext& ctx) {
  if (!IsPostRequest(ctx)) return;
  DiscardPostBody(ctx.request.Env("CONTENT_LENGTH"), ctx.postBodyBytesRead, ctx.request.readBody,
                  ctx.program.maxBodyBytes);
}

int AnswerRequest(RequestContext& ctx, std::string_view executablePath) {
  if (StepResult end = StartUp(ctx, executablePath)) return *end;
  if (StepResult end = FollowRoute(ctx, Stage::kBeforeBook)) return *end;
  if (StepResult end = SettleBook(ctx)) return *end;
  LoadOrCreateSettings(ctx);
  TakeClientFromProxyHeaders(ctx);
  if (StepResult end = FollowRoute(ctx, Stage::kAfterSettings)) return *end;
  CompleteStartUp(ctx);
  if (StepResult end = RefuseOfflineBook(ctx, AnsweredByAdministration(ctx))) return *end;
  if (StepResult end = RefuseBlockedClient(ctx)) return *end;
  if (StepResult end = RefuseOtherSite(ctx)) return *end;
  ReadRequestOptions(ctx);
  if (StepResult end = FollowRoute(ctx, Stage::kBeforeCount)) return *end;
  if (StepResult end = HandOverNewBook(ctx)) return *end;
  if (StepResult end = BringRecordCountInLine(ctx)) return *end;
  ResolvePosition(ctx);
  // Exactly one action answers the request: the last route fits every one.
  return FollowRoute(ctx, Stage::kAfterCount).value_or(0);
}

}  // namespace

int RunRequest(const CgiRequest& request, Output& out, std::string_view executablePath) {
  RequestContext ctx(request, out);
  const int status = AnswerRequest(ctx, executablePath);
  DropUnreadPostBody(ctx);
  FinishAnswer(ctx.out);
  return status;
}

}  // namespace vellumo
