// Every way a post is refused, in the order the checks are tried: each case
// passes the checks before its own and would fail later ones too, so the
// event it logs shows which check came first. A refused post changes
// neither the data file nor the settings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "posting_fixture.h"

namespace {

using vtest::BlockLine;
using vtest::EntryForm;
using vtest::ErrorPage;
using vtest::FormPost;
using vtest::kFamilyCss;
using vtest::kTestAgent;
using vtest::kVisitor;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

constexpr const char* kNoName =
    "Could not retrieve posted name data<p>Your browser may not be POST compatible<p>"
    "<a href=\"https://www.mozilla.org/firefox/\">Firefox</a> is recommended";

struct Refusal {
  std::string trace;
  std::string settings;
  Request request;
  int exitStatus;
  bool notAcceptable;  // answered with "Status: 406 Not Acceptable"
  std::string message;
  std::string event;  // the one log line's event, empty for none
  std::string detail;
  bool blocked;  // the client's address is on the block list afterwards
  std::function<void(const SignedBook&)> prepare = nullptr;
};

Request Without(Request request, const char* variable) {
  request.env[variable] = std::nullopt;
  return request;
}

Request WithType(Request request, std::optional<std::string> type, std::string body) {
  request.contentType = std::move(type);
  request.body = std::move(body);
  return request;
}

Request WithLength(Request request, std::string length) {
  request.contentLength = std::move(length);
  return request;
}

// Fails every check: empty name, bad address, banned tag and keyword.
const std::vector<vtest::FormField> kSpam = EntryForm("", "bad", "<b>viagra</b>");

TEST(PostingRefusals, EachCheckInItsOrder) {
  const std::string noLength = "Error: POST contained no CONTENT_LENGTH value";
  const Refusal cases[] = {
      {"signature", "[Config]\nSecurePost=True\n", FormPost(kSpam), 1, false,
       "Your session has timed-out or your address is blocked from posting<p>Go back and try "
       "again",
       "POST: Forbidden", kTestAgent, false},
      {"no length", "", Without(FormPost(kSpam), "CONTENT_LENGTH"), 0, false, noLength,
       "POST: No CONTENT_LENGTH value", kTestAgent, false},
      {"length 0", "", WithLength(FormPost(kSpam), "0"), 0, false, noLength,
       "POST: No CONTENT_LENGTH value", kTestAgent, false},
      {"no type", "", WithType(FormPost(kSpam), std::nullopt, vtest::MultipartBody(kSpam)), 0,
       false, "Error: POST contained no CONTENT_TYPE value", "POST: No CONTENT_TYPE value",
       kTestAgent, false},
      {"short read", "", WithLength(FormPost(kSpam), "99999"), 0, false,
       "Error: Couldn't read 99999 bytes of CGI input from STDIN", "POST: CGI STDIN Read Failure",
       kTestAgent, false},
      {"url-encoded", "",
       WithType(FormPost(kSpam), "application/x-www-form-urlencoded",
                "name=Jo&email=bad&message=%3Cb%3Eviagra"),
       0, false, kNoName, "POST: Missing NAME Value", kTestAgent, false},
      {"empty name", "", FormPost(kSpam), 0, false, "You must enter a name",
       "POST: NAME Value is Empty", kTestAgent, false},
      {"e-mail", "", FormPost(EntryForm("Jo", "jo@x", "")), 0, false,
       "The email address is invalid or blocked - please try again",
       "POST: Invalid or blocked Email", "jo@x", false},
      {"hotmail", "[Config]\nBlockHotmail=True\n", FormPost(EntryForm("Jo", "Jo@HotMail.COM", "")),
       0, false, "The email address is invalid or blocked - please try again",
       "POST: Invalid or blocked Email", "Jo@HotMail.COM", false},
      {"no message", "", FormPost({{"name", "Jo"}, {"email", ""}}), 0, false,
       "You must enter a message", "POST: Missing MESSAGE Value", kTestAgent, false},
      {"empty message", "", FormPost(EntryForm("Jo", "jo@example.com", "")), 0, false,
       "You must enter a message", "POST: Missing MESSAGE Value", kTestAgent, false},
      {"banned tag", "", FormPost(EntryForm("Jo", "", "Buy <B>VIAGRA</B>")), 0, true,
       "HTML is banned and tag \"&lt;b ...&gt;\" was detected<p>Your IP address will be "
       "blocked for 7 days",
       "BANNED-HTML-Blocked-IP", "<b>", true},
      {"comment end", "", FormPost(EntryForm("Jo", "", "-->")), 0, true,
       "HTML is banned and tag \"&lt;-- ...&gt;\" was detected<p>Your IP address will be "
       "blocked for 7 days",
       "BANNED-HTML-Blocked-IP", "'-->", true},  // marked as text for a spreadsheet
      {"keyword", "[Config]\nSleepDelay=0\n", FormPost(EntryForm("Jo", "", "Cheap ViAgRa")), 0,
       true, "Banned word or phrase \"viagra\" detected<p>Your IP address will be blocked for 7 days",
       "Keyword-Blocked-IP", "viagra", true},
      {"keyword from the local machine", "",
       FormPost(EntryForm("Jo", "", "Cheap viagra"), "127.0.0.1"), 0, true,
       "Banned keyword IP block triggered but will not apply to 127.0.0.1<p>", "", "", false},
      // A FIFO exists and is no directory, but no book can be read from it:
      // the count, before any check of the post, says so.
      {"data file", "", FormPost(EntryForm("Jo", "", "Hello")), 1, false,
       "Cannot open datafile", "", "", false,
       [](const SignedBook& book) {
         book.box.remove("Family.dat");
         ASSERT_EQ(mkfifo(book.box.path("Family.dat").c_str(), 0666), 0);
       }},
  };
  for (const Refusal& c : cases) {
    SignedBook book(c.settings);
    if (c.prepare) c.prepare(book);
    // A view first, so that the post's routing has nothing left to write:
    // whatever changes in the book's files then is the post's doing.
    // (A FIFO in place of the data file is not read.)
    if (!c.prepare) book.box.get("book=Family");
    const std::string data = c.prepare ? std::string() : book.data();
    const std::string settings = book.box.readFile("Vellumo.ini");
    const std::string address = c.request.remoteAddr.value_or("");
    Response out = book.box.run(c.request);

    std::string message = c.message;
    std::string event = c.event;
    for (std::string* text : {&message, &event}) {
      const std::size_t at = text->find("%s");
      if (at != std::string::npos) text->replace(at, 2, book.box.path("Family.dat"));
    }
    EXPECT_EQ(out.exitStatus, c.exitStatus) << c.trace;
    EXPECT_EQ(out.hasHeader("Status: 406 Not Acceptable"), c.notAcceptable) << c.trace;
    EXPECT_TRUE(out.hasHeader(vtest::kPageContentType)) << c.trace;
    EXPECT_EQ(out.body, ErrorPage(kFamilyCss, message)) << c.trace;
    EXPECT_EQ(book.log(), event.empty() ? "" : LogLine(address, event, c.detail)) << c.trace;
    // The log marks a detail that a spreadsheet would take for a formula;
    // the block list keeps the tag as it is.
    const std::string tag = c.detail.rfind("'", 0) == 0 ? c.detail.substr(1) : c.detail;
    const std::string reason =
        (c.event == "Keyword-Blocked-IP" ? "keyword \"" : "HTML tag \"") + tag + "\"";
    EXPECT_EQ(book.blockList(), c.blocked ? BlockLine(address, reason) : "") << c.trace;
    if (!c.prepare) {
      EXPECT_EQ(book.data(), data) << c.trace;
      EXPECT_EQ(book.box.readFile("Vellumo.ini"), settings) << c.trace;
    }
  }
}

}  // namespace
