#include "access/request_origin.h"

#include <algorithm>
#include <array>

#include "text/text.h"

namespace vellumo {
namespace {

// The Sec-Fetch-Site values of a request the person made on this site's own
// pages, or typed into the browser, bookmarked or opened from elsewhere on
// the machine. "same-site" is not among them: a page on another port of
// the same host is another site's page here.
constexpr std::array<std::string_view, 2> kOwnSites = {"same-origin", "none"};
// The Sec-Fetch-Dest of a page the browser shows as a whole.
constexpr std::string_view kWholePage = "document";
// Every browser names this type in the Accept header of a page it is about
// to show, and none names it when it loads an image, a script or a style.
constexpr std::string_view kPageType = "text/html";

// The host and port that an address names: "host:port" of
// "http://user@host:port/path". The user information ends at the last '@'
// before the path, as browsers read it, so "http://own.host@other.host/"
// names other.host. Empty when the text is no address (such as "null").
std::string_view AuthorityOf(std::string_view address) {
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return {};
  std::string_view authority = address.substr(scheme + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  const std::size_t user = authority.rfind('@');
  if (user != std::string_view::npos) authority.remove_prefix(user + 1);
  return authority;
}

struct HostAndPort {
  std::string_view host;
  std::string_view port;  // empty when none is given
};

// "name:port", "[v6 address]:port", or either without its port.
HostAndPort SplitAuthority(std::string_view authority) {
  const std::size_t colon = authority.rfind(':');
  const std::size_t bracket = authority.rfind(']');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket)) {
    return {authority, {}};
  }
  return {authority.substr(0, colon), authority.substr(colon + 1)};
}

bool NamesSite(std::string_view address, std::string_view httpHost, std::string_view serverPort) {
  const HostAndPort from = SplitAuthority(AuthorityOf(address));
  const HostAndPort site = SplitAuthority(httpHost);
  if (from.host.empty() || !EqualsNoCase(from.host, site.host)) return false;
  const std::string_view schemePort = StartsWithNoCase(address, "https://") ? "443" : "80";
  const std::string_view fromPort = from.port.empty() ? schemePort : from.port;
  std::string_view sitePort = site.port.empty() ? serverPort : site.port;
  if (sitePort.empty()) sitePort = schemePort;
  return fromPort == sitePort;
}

}  // namespace

bool IsForeignRequest(const OriginHeaders& headers, std::string_view httpHost,
                      std::string_view serverPort) {
  const std::string_view dest = Trim(headers.fetchDest);
  if (!dest.empty() && !EqualsNoCase(dest, kWholePage)) return true;
  const std::string_view site = Trim(headers.fetchSite);
  if (!site.empty()) {
    return std::none_of(kOwnSites.begin(), kOwnSites.end(),
                        [site](std::string_view own) { return EqualsNoCase(site, own); });
  }
  const std::string_view origin = Trim(headers.origin);
  const std::string_view referer = Trim(headers.referer);
  const std::string_view from = origin.empty() ? referer : origin;
  if (from.empty()) return false;
  const std::string_view accept = Trim(headers.accept);
  if (!accept.empty() && !ContainsNoCase(accept, kPageType)) return true;
  return !NamesSite(from, Trim(httpHost), Trim(serverPort));
}

}  // namespace vellumo
