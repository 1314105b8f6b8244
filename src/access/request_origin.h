#pragma once
// Where a request came from, as the browser tells it. The administrator is
// recognised by the client address alone, so every request the
// administrator's browser sends passes the address filters, whoever made the
// browser send it: a page on another site, or an image in a visitor's entry
// drawn on the book's own page. Browsers say where a request came from in
// headers that no page can set or forge: Sec-Fetch-Site and Sec-Fetch-Dest,
// and, where those are not sent (older browsers, and sites served over plain
// HTTP under a host name), Origin or Referer. A client that sends none of
// them, such as a command-line client, is judged by the address filters
// alone: it cannot be made to send a request by a page it never shows.
#include <string_view>

namespace vellumo {

// The headers that tell where a request came from, as the web server passes
// them; an absent or empty header reads as the empty text.
struct OriginHeaders {
  std::string_view fetchSite{};  // HTTP_SEC_FETCH_SITE
  std::string_view fetchDest{};  // HTTP_SEC_FETCH_DEST
  std::string_view origin{};     // HTTP_ORIGIN
  std::string_view referer{};    // HTTP_REFERER
  std::string_view accept{};     // HTTP_ACCEPT
};

// What names this site: the host the browser asked for, the server's own
// name and port, and the site's address as the administrator configured it.
struct SiteFacts {
  std::string_view httpHost{};     // HTTP_HOST
  std::string_view serverPort{};   // SERVER_PORT
  std::string_view serverName{};   // SERVER_NAME
  std::string_view siteAddress{};  // the SiteAddress setting: "https://host[:port]", or empty
};

// Whether the host the request was sent to (HTTP_HOST) is one of this
// site's own names. A page of another site whose name was made to lead to
// this server (DNS rebinding) reaches the administrator's pages as its own
// "same-origin" pages, under its own name: only the name tells it apart. So
// the host must be:
// - with SiteAddress set, the host it names;
// - else, where the server passes a name of its own (a SERVER_NAME that is
//   not empty, nginx's catch-all "_" or a wildcard), that name;
// - else a loopback name as written: "localhost", "127.0.0.1" or "[::1]".
// The loopback names pass with a server name too: no page of another site
// can have a browser send them, and an SSH tunnel to the server arrives
// under them. Ports are not compared, letter case is ignored, and a request
// without a host (HTTP/1.0) passes: no browser sends one.
bool IsSiteHost(const SiteFacts& site);

// True when the headers say the request was not made by a person on this
// site's own pages. Only requests that change something are judged, and
// those are posts of this site's forms, in this order:
// - a Sec-Fetch-Dest other than "document": an image, a script, a frame or
//   a script's fetch;
// - no Sec-Fetch-Site, Origin or Referer at all: every browser sends at
//   least one of them with a form it posts, so a request without any came
//   from something that hid where it came from;
// - a host that is not this site's (IsSiteHost), or, with SiteAddress set,
//   a port other than the one it names (the host's own, else SERVER_PORT);
// - a Sec-Fetch-Site other than "same-origin" (a link or form of this site)
//   or "none" (an address typed, a bookmark);
// - an Origin, or else a Referer, that does not name this site: the site
//   address when one is set, else the host of HTTP_HOST and its port, which
//   is SERVER_PORT when the host names none, as behind web servers that pass
//   the host without its port. An address without a port names its scheme's
//   own (80, or 443 for https). "null" and a value that is no address name
//   no site;
// - without Sec-Fetch-Site, a request whose Accept header does not ask for
//   "text/html": the browser is fetching an image, a script or a style
//   sheet, not showing a page. Over plain HTTP under a host name, browsers
//   send no Sec-Fetch headers, and an image in a visitor's entry carries this
//   site's own Referer; its Accept header is what tells it from the
//   administrator's click.
// Values compare without regard to case, blanks around them left out.
bool IsForeignRequest(const OriginHeaders& headers, const SiteFacts& site);

}  // namespace vellumo
