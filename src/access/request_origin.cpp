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

// The host of "name:port", "[v6 address]:port" or either without its port,
// without brackets; a bare IPv6 address ("::1", as some servers write
// SERVER_NAME) is a host whole.
std::string_view BareHost(std::string_view authority) {
  authority = Trim(authority);
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    return authority.substr(1, close == std::string_view::npos ? close : close - 1);
  }
  if (std::count(authority.begin(), authority.end(), ':') > 1) return authority;
  return authority.substr(0, authority.find(':'));
}

// The names of the machine the browser runs on, as written in an address:
// no page of another site can have a browser send them as the host.
constexpr std::array<std::string_view, 3> kLoopbackHosts = {"localhost", "127.0.0.1", "::1"};

bool IsLoopbackHost(std::string_view host) {
  return std::any_of(kLoopbackHosts.begin(), kLoopbackHosts.end(),
                     [host](std::string_view name) { return EqualsNoCase(host, name); });
}

// A server name that names one site: not empty and not one of the catch-all
// forms of the servers' own configurations ("_" in nginx, wildcards).
bool IsRealServerName(std::string_view name) {
  return !name.empty() && name != "_" && name.find_first_of("*~") == std::string_view::npos;
}

// The site's host and port, and the scheme whose default port stands in for
// a missing one.
struct SiteAuthority {
  HostAndPort hostAndPort;
  std::string_view schemePort;
};

SiteAuthority SiteOf(const SiteFacts& site) {
  const std::string_view address = Trim(site.siteAddress);
  if (!address.empty()) {
    return {SplitAuthority(AuthorityOf(address)),
            StartsWithNoCase(address, "https://") ? "443" : "80"};
  }
  HostAndPort host = SplitAuthority(Trim(site.httpHost));
  if (host.port.empty()) host.port = Trim(site.serverPort);
  return {host, std::string_view()};
}

// Whether the host and, with SiteAddress set, the port the request was sent
// to are this site's: a change is made on the site's own address only.
bool IsOwnHost(const SiteFacts& site) {
  if (!IsSiteHost(site)) return false;
  const HostAndPort asked = SplitAuthority(Trim(site.httpHost));
  if (Trim(site.siteAddress).empty() || asked.host.empty()) return true;
  const SiteAuthority own = SiteOf(site);
  const std::string_view askedPort = asked.port.empty() ? Trim(site.serverPort) : asked.port;
  const std::string_view ownPort =
      own.hostAndPort.port.empty() ? own.schemePort : own.hostAndPort.port;
  return askedPort.empty() || askedPort == ownPort;
}

bool NamesSite(std::string_view address, const SiteFacts& site) {
  const HostAndPort from = SplitAuthority(AuthorityOf(address));
  const SiteAuthority own = SiteOf(site);
  if (from.host.empty() || !EqualsNoCase(from.host, own.hostAndPort.host)) return false;
  const std::string_view schemePort = StartsWithNoCase(address, "https://") ? "443" : "80";
  const std::string_view fromPort = from.port.empty() ? schemePort : from.port;
  std::string_view sitePort = own.hostAndPort.port;
  if (sitePort.empty()) sitePort = own.schemePort.empty() ? schemePort : own.schemePort;
  return fromPort == sitePort;
}

}  // namespace

bool IsSiteHost(const SiteFacts& site) {
  const std::string_view asked = BareHost(site.httpHost);
  if (asked.empty()) return true;
  const std::string_view address = Trim(site.siteAddress);
  if (!address.empty()) return EqualsNoCase(asked, BareHost(AuthorityOf(address)));
  if (IsLoopbackHost(asked)) return true;
  const std::string_view serverName = BareHost(site.serverName);
  return IsRealServerName(serverName) && EqualsNoCase(asked, serverName);
}

bool IsForeignRequest(const OriginHeaders& headers, const SiteFacts& site) {
  const std::string_view dest = Trim(headers.fetchDest);
  if (!dest.empty() && !EqualsNoCase(dest, kWholePage)) return true;
  const std::string_view fetchSite = Trim(headers.fetchSite);
  const std::string_view origin = Trim(headers.origin);
  const std::string_view referer = Trim(headers.referer);
  if (fetchSite.empty() && origin.empty() && referer.empty()) return true;
  if (!IsOwnHost(site)) return true;
  if (!fetchSite.empty()) {
    const bool own = std::any_of(kOwnSites.begin(), kOwnSites.end(),
                                 [fetchSite](std::string_view s) { return EqualsNoCase(fetchSite, s); });
    if (!own) return true;
    const std::string_view from = origin.empty() ? referer : origin;
    return !from.empty() && !Trim(site.siteAddress).empty() && !NamesSite(from, site);
  }
  const std::string_view from = origin.empty() ? referer : origin;
  const std::string_view accept = Trim(headers.accept);
  if (!accept.empty() && !ContainsNoCase(accept, kPageType)) return true;
  return !NamesSite(from, site);
}

}  // namespace vellumo
