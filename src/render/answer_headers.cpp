#include "render/answer_headers.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kSelf = "'self'";
constexpr std::string_view kSourceBlanks = " \t";
// The characters a source's path may hold: enough for any path a site
// would name, and none that could end the source, its directive or the
// header line.
constexpr std::string_view kPathPunctuation = "-._~/%";

bool IsLetterAscii(char c) { return IsAlnumAscii(c) && !IsDigitAscii(c); }

template <typename Predicate>
bool AllOf(std::string_view text, Predicate predicate) {
  return std::all_of(text.begin(), text.end(), predicate);
}

// "https", "ws", "chrome-extension": a letter, then letters, digits, "+", "-", ".".
bool IsSchemeName(std::string_view name) {
  return !name.empty() && IsLetterAscii(name.front()) &&
         AllOf(name, [](char c) { return IsAlnumAscii(c) || c == '+' || c == '-' || c == '.'; });
}

// "example.org", "192.0.2.7": labels of letters, digits and dashes between dots.
bool IsPlainHostName(std::string_view host) {
  if (host.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::size_t length = dot == std::string_view::npos ? dot : dot - start;
    const std::string_view label = host.substr(start, length);
    const auto labelChar = [](char c) { return IsAlnumAscii(c) || c == '-'; };
    if (label.empty() || !AllOf(label, labelChar)) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// A source's host: "*", "*.example.org" or a plain name.
bool IsSourceHost(std::string_view host) {
  if (host == "*") return true;
  if (host.substr(0, 2) == "*.") host.remove_prefix(2);
  return IsPlainHostName(host);
}

bool IsPortText(std::string_view port) {
  return !port.empty() && port.size() <= 5 && AllOf(port, IsDigitAscii);
}

// "[scheme://]host[:port][/path]", as a source list names a site.
bool IsHostSource(std::string_view source) {
  const std::size_t schemeEnd = source.find("://");
  if (schemeEnd != std::string_view::npos) {
    if (!IsSchemeName(source.substr(0, schemeEnd))) return false;
    source.remove_prefix(schemeEnd + 3);
  }
  const std::size_t pathStart = source.find('/');
  const std::string_view path = pathStart == std::string_view::npos ? "" : source.substr(pathStart);
  const std::string_view authority = source.substr(0, pathStart);
  const std::size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port != "*" && !IsPortText(port)) return false;
  }
  return IsSourceHost(authority.substr(0, colon)) &&
         AllOf(path, [](char c) {
           return IsAlnumAscii(c) || kPathPunctuation.find(c) != std::string_view::npos;
         });
}

// "https:", "data:": a scheme alone.
bool IsSchemeSource(std::string_view source) {
  return !source.empty() && source.back() == ':' &&
         IsSchemeName(source.substr(0, source.size() - 1));
}

std::vector<std::string_view> SourcesOf(std::string_view list) {
  std::vector<std::string_view> sources;
  std::size_t at = 0;
  while (true) {
    at = list.find_first_not_of(kSourceBlanks, at);
    if (at == std::string_view::npos) return sources;
    const std::size_t end = list.find_first_of(kSourceBlanks, at);
    sources.push_back(list.substr(at, end == std::string_view::npos ? end : end - at));
    if (end == std::string_view::npos) return sources;
    at = end;
  }
}

// The X-Frame-Options value that says what the source list says, where the
// older header can say it at all.
std::string_view FrameOptionsOf(std::string_view frameAncestors) {
  if (frameAncestors == kNoFrameAncestors) return "DENY";
  if (frameAncestors == kSelf) return "SAMEORIGIN";
  return {};
}

}  // namespace

std::optional<std::string> FrameAncestorsOf(std::string_view setting) {
  const std::vector<std::string_view> sources = SourcesOf(setting);
  if (sources.empty()) return std::string(kNoFrameAncestors);
  std::string list;
  for (std::string_view source : sources) {
    std::string written;
    if (EqualsNoCase(source, kSelf) || EqualsNoCase(source, kNoFrameAncestors)) {
      written = ToLowerText(source);
    } else if (EqualsNoCase(source, "self") || EqualsNoCase(source, "none")) {
      // A keyword without its quotes reads as a host of that name: the
      // administrator meant the keyword, and the setting says otherwise.
      return std::nullopt;
    } else if (IsSchemeSource(source) || IsHostSource(source)) {
      written = std::string(source);
    } else {
      return std::nullopt;
    }
    if (!list.empty()) list += ' ';
    list += written;
  }
  // 'none' stands alone: beside other sources a browser drops it, and the
  // list would then mean something else than it says.
  if (sources.size() > 1 && list.find(kNoFrameAncestors) != std::string::npos) return std::nullopt;
  return list;
}

std::string StyleOriginOf(std::string_view cssHref) {
  std::string_view href = Trim(cssHref);
  std::string origin;
  if (StartsWithNoCase(href, "http://") || StartsWithNoCase(href, "https://")) {
    const std::size_t schemeEnd = href.find("://") + 3;
    origin = ToLowerText(href.substr(0, schemeEnd));
    href.remove_prefix(schemeEnd);
  } else if (href.substr(0, 2) == "//") {
    href.remove_prefix(2);  // the page's own scheme: a source without one says the same
  } else {
    return std::string();
  }
  // Browsers end the host at a backslash as at a slash.
  const std::string_view authority = href.substr(0, href.find_first_of("/?#\\"));
  const std::size_t colon = authority.find(':');
  if (!IsPlainHostName(authority.substr(0, colon))) return std::string();
  if (colon != std::string_view::npos && !IsPortText(authority.substr(colon + 1))) {
    return std::string();
  }
  return origin + ToLowerText(authority);
}

std::string ContentSecurityPolicy(const AnswerHeaders& headers, AnswerContent content) {
  const std::string frames = "frame-ancestors " + headers.frameAncestors;
  if (content == AnswerContent::kAdministratorFile) return frames;
  std::string styles = "style-src 'self'";
  if (!headers.styleOrigin.empty()) styles += " " + headers.styleOrigin;
  return "default-src 'none'; " + styles +
         "; img-src 'self'; form-action 'self'; base-uri 'none'; " + frames;
}

void PrintSecurityLines(Output& out, const AnswerHeaders& headers, AnswerContent content) {
  out.EmitFormat("Content-Security-Policy: %s\n", ContentSecurityPolicy(headers, content));
  const std::string_view frameOptions = FrameOptionsOf(headers.frameAncestors);
  if (!frameOptions.empty()) out.EmitFormat("X-Frame-Options: %s\n", frameOptions);
  out.Emit("X-Content-Type-Options: nosniff\n");
  out.Emit("Referrer-Policy: same-origin\n");
  if (headers.noStore) out.Emit("Cache-Control: no-store\n");
}

}  // namespace vellumo
