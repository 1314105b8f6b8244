// Every kind of answer the program makes carries the lines that keep its
// pages out of other sites' frames, let them load nothing but the site's own
// style sheets and images and run no script, keep browsers from guessing
// types and the address from other sites; an administration answer also
// keeps itself out of every cache.
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "admin_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::Request;
using vtest::Response;

// The answer's security lines, in the order it printed them.
std::vector<std::string> SecurityLinesOf(const Response& out) {
  static const char* const kNames[] = {"Content-Security-Policy:", "X-Frame-Options:",
                                       "X-Content-Type-Options:", "Referrer-Policy:",
                                       "Cache-Control:"};
  std::vector<std::string> lines;
  for (const std::string& line : out.headers) {
    for (const char* name : kNames) {
      if (line.rfind(name, 0) == 0) lines.push_back(line);
    }
  }
  return lines;
}

const std::vector<std::string> kPageLines = vtest::WithSecurityLines({});
const std::vector<std::string> kAdministrationLines = vtest::WithSecurityLines({}, true);
// The administrator's own help file may hold whatever its author put in
// it: it is only kept out of other sites' frames.
const std::vector<std::string> kHelpIndexLines = {
    "Content-Security-Policy: frame-ancestors 'none'", "X-Frame-Options: DENY",
    "X-Content-Type-Options: nosniff", "Referrer-Policy: same-origin"};

struct AnswerCase {
  const char* kind;
  std::function<Response(const AdminBook&)> send;
  const char* status;  // the status line the answer has, or nullptr for 200
  const std::vector<std::string>& lines;
};

Response GetRaw(const AdminBook& book, const std::string& query,
                const std::string& address = "127.0.0.1") {
  Request r;
  r.query = query;
  r.remoteAddr = address;
  return book.box.run(r);
}

// A form of the administration page sent as the browser sends it: the
// action names it ("&erase").
Response SendForm(const AdminBook& book, const std::string& action,
                  const std::vector<vtest::FormField>& fields) {
  const std::string token = vtest::TokenOfForm(book.get("admin").body, action);
  return book.postSigned("admin" + action, fields, token);
}

TEST(SecurityHeaders, EveryKindOfAnswerCarriesThem) {
  const AnswerCase cases[] = {
      {"guestbook page", [](const AdminBook& b) { return b.get("", "10.0.0.9"); }, nullptr, kPageLines},
      {"form after a refusal",
       [](const AdminBook& b) { return b.postAs("", vtest::EntryForm("Jo", "", "Hi"), "10.0.0.9"); },
       nullptr, kPageLines},
      {"feed", [](const AdminBook& b) { return b.get("feed", "10.0.0.9"); }, nullptr, kPageLines},
      {"help page", [](const AdminBook& b) { return GetRaw(b, "help"); }, nullptr, kPageLines},
      {"help index", [](const AdminBook& b) { return GetRaw(b, "helpindex"); }, nullptr,
       kHelpIndexLines},
      {"error page", [](const AdminBook& b) { return GetRaw(b, "book=Nobody", "10.0.0.9"); },
       "Status: 404 Not Found", kPageLines},
      {"refused address", [](const AdminBook& b) { return b.get("admin", "10.0.0.9"); },
       "Status: 403 Forbidden", kPageLines},
      {"administration page", [](const AdminBook& b) { return b.get("admin"); }, nullptr,
       kAdministrationLines},
      {"administration error",
       [](const AdminBook& b) {
         b.box.writeFile("Family.dat", "");
         return b.get("admin&delete");
       },
       "Status: 404 Not Found", kAdministrationLines},
      {"setup page", [](const AdminBook& b) { return b.get("admin&setup"); }, nullptr,
       kAdministrationLines},
      {"keyword editor", [](const AdminBook& b) { return b.get("admin&keywords"); }, nullptr,
       kAdministrationLines},
      {"block list editor", [](const AdminBook& b) { return b.get("admin&blockfilter"); }, nullptr,
       kAdministrationLines},
      {"hold word editor", [](const AdminBook& b) { return b.get("admin&holdwords"); }, nullptr,
       kAdministrationLines},
      {"held entries", [](const AdminBook& b) { return b.get("admin&queue"); }, nullptr,
       kAdministrationLines},
      {"deletion confirmation", [](const AdminBook& b) { return b.get("admin&delete&pos=2"); },
       nullptr, kAdministrationLines},
      {"erasure confirmation",
       [](const AdminBook& b) { return SendForm(b, "&erase", {{"who", "192.168.1.20"}}); }, nullptr,
       kAdministrationLines},
      {"new book confirmation", [](const AdminBook& b) { return GetRaw(b, "book=Other"); }, nullptr,
       kAdministrationLines},
      {"redirect after a change", [](const AdminBook& b) { return b.post("admin&lock", {}); },
       "Status: 303 See Other", kAdministrationLines},
      {"download", [](const AdminBook& b) { return SendForm(b, "&export", {{"format", "csv"}}); },
       nullptr, kAdministrationLines},
  };
  for (const AnswerCase& c : cases) {
    AdminBook book(3, "[Config]\nHelpIndex=help.html\n");
    book.box.writeFile("help.html", "<p style=\"color:red\">Help</p>\n");
    const Response out = c.send(book);
    EXPECT_EQ(SecurityLinesOf(out), c.lines) << c.kind;
    if (c.status != nullptr) {
      EXPECT_EQ(out.headers.front(), c.status) << c.kind;
    } else {
      EXPECT_EQ(out.headers.front().rfind("Status:", 0), std::string::npos) << c.kind;
    }
  }
}

// A feed reader that holds the current feed gets "304 Not Modified" with
// the lines too.
TEST(SecurityHeaders, ANotModifiedFeedCarriesThem) {
  AdminBook book(3);
  const Response first = book.get("feed", "10.0.0.9");
  std::string tag;
  for (const std::string& line : first.headers) {
    if (line.rfind("ETag: ", 0) == 0) tag = line.substr(6);
  }
  Request again;
  again.query = "book=Family&feed";
  again.remoteAddr = "10.0.0.9";
  again.env["HTTP_IF_NONE_MATCH"] = tag;
  const Response out = book.box.run(again);
  EXPECT_EQ(out.headers.front(), "Status: 304 Not Modified");
  EXPECT_EQ(SecurityLinesOf(out), kPageLines);
}

// FrameAncestors names the pages that may frame the program's; the older
// X-Frame-Options says the same where it can. A value that is not a list of
// sources is ignored (no page frames the program's), and the
// administration page says so. A book's style sheet on another host is
// named in the policy, so that it loads.
TEST(SecurityHeaders, TheSettingsDecideWhoFramesThePagesAndWhereStylesComeFrom) {
  const std::string policy =
      "Content-Security-Policy: default-src 'none'; style-src 'self'; img-src 'self'; "
      "form-action 'self'; base-uri 'none'; frame-ancestors ";
  const std::string tail[] = {"X-Content-Type-Options: nosniff", "Referrer-Policy: same-origin",
                              vtest::kNoStoreLine};
  const struct {
    const char* settings;
    std::vector<std::string> lines;
    bool warned;
  } cases[] = {
      {"[Config]\nFrameAncestors='self'\n",
       {policy + "'self'", "X-Frame-Options: SAMEORIGIN", tail[0], tail[1], tail[2]}, false},
      {"[Config]\nFrameAncestors='self' https://portal.example.org\n",
       {policy + "'self' https://portal.example.org", tail[0], tail[1], tail[2]}, false},
      {"[Config]\nFrameAncestors='self', https://portal.example.org\n",
       {policy + "'none'", "X-Frame-Options: DENY", tail[0], tail[1], tail[2]}, true},
      {"[Config]\nFrameAncestors=https://portal.example.org\r'unsafe-inline'\n",
       {policy + "'none'", "X-Frame-Options: DENY", tail[0], tail[1], tail[2]}, true},
      {"[Family]\nCSSFile=https://cdn.example.org/family.css\n",
       {"Content-Security-Policy: default-src 'none'; style-src 'self' https://cdn.example.org; "
        "img-src 'self'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'",
        "X-Frame-Options: DENY", tail[0], tail[1], tail[2]},
       false},
  };
  for (const auto& c : cases) {
    AdminBook book(3, c.settings);
    const Response out = book.get("admin");
    EXPECT_EQ(SecurityLinesOf(out), c.lines) << c.settings;
    EXPECT_EQ(out.body.find("FrameAncestors in Vellumo.ini is not a list of sources") !=
                  std::string::npos,
              c.warned)
        << c.settings;
  }
}

// The pages carry no script and no style of their own: their policy would
// refuse both. "Go Back" and "Cancel" are links to where back is.
TEST(SecurityHeaders, NoPageHoldsScriptOrStyle) {
  const char* const queries[] = {"",           "admin",           "admin&setup",
                                 "admin&keywords", "admin&blockfilter", "admin&holdwords",
                                 "admin&queue", "admin&delete&pos=2", "help"};
  for (const char* query : queries) {
    AdminBook book(3);
    const std::string page = std::string(query) == "help" ? GetRaw(book, "help").body
                                                          : book.get(query).body;
    // A style attribute, a script, a javascript: link, an event handler.
    static const std::regex kBanned(R"((\sstyle\s*=|<script|javascript:|\son[a-z]+\s*=))",
                                    std::regex::icase);
    std::smatch found;
    EXPECT_FALSE(std::regex_search(page, found, kBanned)) << query << ": " << found.str();
  }
  AdminBook book(3);
  EXPECT_NE(book.get("admin&setup").body.find(
                "<a href=\"/cgi-bin/Vellumo?book=Family&admin\">Go Back</a>"),
            std::string::npos);
  EXPECT_NE(book.get("admin&keywords").body.find(
                "<a href=\"/cgi-bin/Vellumo?admin&setup&book=Family\">Go Back</a>"),
            std::string::npos);
  EXPECT_NE(book.get("admin&delete&pos=2").body.find(
                "<a href=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;pos=2\">Cancel</a>"),
            std::string::npos);
}

}  // namespace
