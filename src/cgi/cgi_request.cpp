/*
 * Builds one request value from the server's variables and body reader; variable lookups scan the
 * list in order, so the first of two same-named variables wins.
 */
#include "cgi/cgi_request.h"

#include "text/text.h"

namespace vellumo {

std::optional<std::string_view> CgiRequest::Env(std::string_view name) const {
  for (const auto& [variable, value] : environment) {
    if (variable == name) return std::string_view(value);
  }
  return std::nullopt;
}

std::string CgiRequest::EnvText(std::string_view name) const {
  return std::string(Env(name).value_or(std::string_view()));
}

CgiRequest MakeCgiRequest(EnvironmentList environment, BodyReader readBody) {
  CgiRequest request;
  request.environment = std::move(environment);
  request.readBody = std::move(readBody);
  // The table stores its own copies of the entries, so nothing in it points into the environment.
  request.query = ParseQueryText(request.Env("QUERY_STRING").value_or(std::string_view()));
  request.method = request.EnvText("REQUEST_METHOD");
  return request;
}

}  // namespace vellumo
