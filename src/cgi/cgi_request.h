#pragma once
// One request as a value, built once when the request arrives and passed
// down to every step that reads it: the web server's variables, the query
// table, the method and the reader of the body. Under CGI, main builds it
// from the process environment and standard input; a FastCGI worker builds
// one for each request from its connection. Nothing on the request path
// reads the process environment or standard input itself, so two requests
// answered one after the other by one process share nothing.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cgi/query.h"

namespace vellumo {

// The variables as the web server set them, in the order given.
using EnvironmentList = std::vector<std::pair<std::string, std::string>>;

// Reads up to size bytes of the body into buffer and returns how many it
// read: 0 at the end of the body, or when the client has gone.
using BodyReader = std::function<std::size_t(char* buffer, std::size_t size)>;

struct CgiRequest {
  EnvironmentList environment;
  QueryTable query;    // from QUERY_STRING
  std::string method;  // REQUEST_METHOD; empty when absent
  BodyReader readBody;
  // Whether the process answers other requests after this one (a FastCGI
  // worker): nothing may then wait on one visitor's account.
  bool sharedProcess = false;

  // The variable with exactly this name (the first, should it be given
  // twice), or nothing when it is absent. Absent and empty differ: a
  // console start is told from a web request by variables that are absent.
  std::optional<std::string_view> Env(std::string_view name) const;
  // The variable's value, empty when it is absent.
  std::string EnvText(std::string_view name) const;

  bool Has(std::string_view parameter) const { return query.Has(parameter); }
  std::optional<std::string_view> Parameter(std::string_view name) const {
    return query.Get(name);
  }
};

// The request of these variables and this body: the query table from
// QUERY_STRING, the method from REQUEST_METHOD.
CgiRequest MakeCgiRequest(EnvironmentList environment, BodyReader readBody);

}  // namespace vellumo
