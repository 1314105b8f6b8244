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

// True when the headers say the request was not made by a person on this
// site's own pages, in this order:
// - a Sec-Fetch-Dest other than "document": an image, a script, a frame or
//   a script's fetch;
// - a Sec-Fetch-Site other than "same-origin" (a link or form of this site)
//   or "none" (an address typed, a bookmark); it then decides alone;
// - without Sec-Fetch-Site, an Origin, or else a Referer, that does not name
//   this site: the host of httpHost (HTTP_HOST) and its port, which is
//   serverPort (SERVER_PORT) when httpHost names none, as behind web servers
//   that pass the host without its port. An address without a port names
//   its scheme's own (80, or 443 for https). "null" and a value that is no
//   address name no site;
// - without Sec-Fetch-Site, a request with an Origin or a Referer (so from a
//   browser) whose Accept header does not ask for "text/html": the browser
//   is fetching an image, a script or a style sheet, not showing a page.
//   Over plain HTTP under a host name, browsers send no Sec-Fetch headers,
//   and an image in a visitor's entry carries this site's own Referer; its
//   Accept header is what tells it from the administrator's click.
// Values compare without regard to case, blanks around them left out.
bool IsForeignRequest(const OriginHeaders& headers, std::string_view httpHost,
                      std::string_view serverPort);

}  // namespace vellumo
