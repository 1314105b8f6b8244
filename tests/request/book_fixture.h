#pragma once
// Books for the request tests: data files written byte by byte the way the
// program stores them (4235-byte records of fixed-width fields), and the
// texts a client or the log is expected to show.
#include <string>
#include <string_view>
#include <vector>

namespace vtest {

constexpr std::size_t kRecordSize = 4235;
constexpr const char* kFamilyCss = "/css/Family.css";

// The header line of every page the program makes, and the lines that open
// the head of each, right after its first tags.
constexpr const char* kPageContentType = "Content-type: text/html; charset=windows-1252";
// The lines every answer of the program carries beside its status and
// content type, under the default settings: what its pages may load, who
// may frame them, what they tell other sites.
constexpr const char* kPolicyLine =
    "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
    "form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
constexpr const char* kSecurityLines[] = {kPolicyLine, "X-Frame-Options: DENY",
                                          "X-Content-Type-Options: nosniff",
                                          "Referrer-Policy: same-origin"};
// An administration answer's line besides: no cache keeps it.
constexpr const char* kNoStoreLine = "Cache-Control: no-store";
// The header lines of an answer under the default settings: the given ones
// (status, content type and the like), then the security lines and, for an
// administration answer, the no-store line.
inline std::vector<std::string> WithSecurityLines(std::vector<std::string> lines,
                                                  bool administration = false) {
  lines.insert(lines.end(), std::begin(kSecurityLines), std::end(kSecurityLines));
  if (administration) lines.emplace_back(kNoStoreLine);
  return lines;
}

// The header block that follows a page's status line under the defaults,
// as the answer holds it.
inline std::string PageHeaderLines() {
  std::string lines = std::string(kPageContentType) + "\n";
  for (const char* line : kSecurityLines) lines += std::string(line) + "\n";
  return lines + "\n";
}
constexpr const char* kHeadOpening =
    "<meta charset=\"windows-1252\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

// One stored entry; each value is cut to its field's width.
struct StoredEntry {
  std::string date = "01/06/2011";
  std::string time = "14:03:09";
  std::string ip = "192.168.1.20";
  std::string name;
  std::string email;
  std::string message;
  std::string geoCode = "--";
  std::string geoName;
};

inline std::string RecordOf(const StoredEntry& entry) {
  std::string record;
  auto field = [&record](std::string_view value, std::size_t width) {
    std::string bytes(value.substr(0, width));
    bytes.resize(width, '\0');
    record += bytes;
  };
  field(entry.date, 10);
  field(entry.time, 8);
  field(entry.ip, 15);
  field(entry.name, 30);
  field(entry.email, 30);
  field(entry.message, 4096);
  field(entry.geoCode, 2);
  field(entry.geoName, 44);
  return record;
}

// Entry number n of a test book: "Visitor n" wrote "Message number n.".
inline StoredEntry NumberedEntry(int n) {
  StoredEntry entry;
  entry.name = "Visitor " + std::to_string(n);
  entry.message = "Message number " + std::to_string(n) + ".";
  return entry;
}

// A data file of count numbered entries, oldest (1) first.
inline std::string BookOf(int count) {
  std::string bytes;
  for (int n = 1; n <= count; ++n) bytes += RecordOf(NumberedEntry(n));
  return bytes;
}

// Where an error page's "Go Back" leads, as the page writes it: the book
// Family's page, or its administration page.
constexpr const char* kBackToBook = "/cgi-bin/Vellumo?book=Family";
constexpr const char* kBackToAdmin = "/cgi-bin/Vellumo?book=Family&amp;admin";

// The error page every refusal ends with, up to its message and links; the
// form once more follows here after a refused post. Without a back address,
// only its "Home" link.
inline std::string ErrorPageTop(const std::string& cssHref, const std::string& message,
                                const std::string& back = "") {
  const std::string goBack =
      back.empty() ? "" : "<a href=\"" + back + "\">Go Back</a>&nbsp;&nbsp;&nbsp;&nbsp;";
  return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + kHeadOpening +
         "<title>Vellumo - Error Message</title>\n"
         "<link TYPE=\"text/css\" HREF=\"" + cssHref +
         "\" REL=\"stylesheet\" TITLE=\"standard\">\n"
         "</head>\n<body class=errorpage>\n<main>\n"
         "<div class=errormessage>\n<div class=errortext role=\"heading\" aria-level=\"1\">" + message +
         "</div>\n<p class=errorlinks>" + goBack + "<a href=\"/\">Home</a></p>\n</div>\n";
}

// What closes every page.
constexpr const char* kPageEnd = "</main>\n</body>\n</html>\n";

// The whole error page.
inline std::string ErrorPage(const std::string& cssHref, const std::string& message,
                             const std::string& back = "") {
  return ErrorPageTop(cssHref, message, back) + kPageEnd;
}

// A value as the log writes it: one that a spreadsheet would take for a
// formula ('=', '+', '-', '@', a TAB or a CR first) gains a leading single
// quote; "-" alone, the mark of an empty value, stays as it is.
inline std::string Logged(const std::string& value) {
  const bool formula = !value.empty() && value != "-" &&
                       std::string_view("=+-@\t\r").find(value[0]) != std::string_view::npos;
  return formula ? "'" + value : value;
}

// One event line as the log holds it, written at the harness's fixed "now".
inline std::string LogLine(const std::string& address, const std::string& event,
                           const std::string& detail) {
  return "\"2011/06/01\",\"14:03:09\",\"" + address + "\",\"" + event + "\",\"" + detail +
         "\"\r\n";
}

// The settings file's line ends.
inline std::string Ini(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace vtest
