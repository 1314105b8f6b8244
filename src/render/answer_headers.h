#pragma once
// The header lines that every answer carries beside its status and content
// type: what a browser may load into the program's pages, which pages may
// show them in a frame, what a page tells the sites its links lead to, and
// whether a cache may keep the answer. One function prints them, for pages,
// error pages, redirects, the feed, downloads and the help pages alike.
#include <optional>
#include <string>
#include <string_view>

#include "text/output.h"

namespace vellumo {

// No page of any site may show the program's pages in a frame: the
// FrameAncestors setting's default, and what stands in for a value refused.
constexpr std::string_view kNoFrameAncestors = "'none'";

// Everything the header lines of an answer depend on beside its kind and
// status; the request fills it in once the settings are read, and the pages
// carry it down to the function that prints their header lines.
struct AnswerHeaders {
  // The RawCGI setting: the program writes its own status line.
  bool rawCgi = false;
  // The pages that may frame the program's: a checked source list
  // (FrameAncestorsOf).
  std::string frameAncestors{kNoFrameAncestors};
  // The origin of a book's style sheet on another host (StyleOriginOf);
  // empty when the sheet is the site's own.
  std::string styleOrigin;
  // An administration answer: it shows addresses, e-mail addresses and
  // signed forms, which no cache on the way may keep.
  bool noStore = false;
};

// What the answer is: a page the program wrote, or the administrator's own
// help file, which may load whatever its author put in it.
enum class AnswerContent { kProgramPage, kAdministratorFile };

// The FrameAncestors setting as the source list of a frame-ancestors
// directive: blanks around and between the sources made single spaces; an
// empty setting gives kNoFrameAncestors. Nothing when a source is not one a
// browser knows ('self', 'none' alone, a scheme such as "https:", or a host
// such as "https://example.org", "*.example.org:8443"): such a value could
// otherwise carry another directive or header line into the answer.
std::optional<std::string> FrameAncestorsOf(std::string_view setting);

// The origin ("https://cdn.example.org:8443") of a style sheet address that
// names another host over http or https ("//cdn.example.org/x.css" gives
// "cdn.example.org"); empty for an address on the site itself, and for one
// whose host is not plain letters, digits, dots and dashes (or an IPv6
// address in brackets), which no source list could name safely.
std::string StyleOriginOf(std::string_view cssHref);

// The Content-Security-Policy value: the program's pages load style sheets
// and images from the site itself (and the book's style sheet from its
// origin), send forms only to it, and run no script at all; the
// administrator's own help file is only kept out of other sites' frames.
std::string ContentSecurityPolicy(const AnswerHeaders& headers, AnswerContent content);

// Prints the lines: Content-Security-Policy, X-Frame-Options (DENY when no
// page may frame the program's, SAMEORIGIN for 'self' alone, none for other
// lists, which the older header cannot express), X-Content-Type-Options,
// Referrer-Policy and, for an administration answer, Cache-Control.
void PrintSecurityLines(Output& out, const AnswerHeaders& headers,
                        AnswerContent content = AnswerContent::kProgramPage);

}  // namespace vellumo
