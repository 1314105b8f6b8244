// Every way a post is refused, in the order the checks are tried: each case
// passes the checks before its own and would fail later ones too, so the
// event it logs shows which check came first. A refused post changes
// neither the data file, the settings nor the post ledger, and gives the
// visitor the form back below its message.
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

// How the post's form token is had.
enum class Token {
  kFromPage,  // from the book's page, loaded kFillSeconds before the post
  kNone,      // no token field at all: a form served before forms had tokens
  kForged,    // the page's token with its signature changed
  kOld,       // from a page loaded a day and a second before the post
  kFresh,     // from a page loaded a second before the post
};

struct Refusal {
  std::string trace;
  std::string settings;
  Request request;
  int exitStatus;
  bool notAcceptable;  // answered with "Status: 406 Not Acceptable"
  std::string message;
  std::string event;  // the one log line's event, empty for none
  std::string detail;
  bool blocked;    // the client's address is on the block list afterwards
  bool formAgain;  // the form follows the message, filled in with what was sent
  Token token = Token::kFromPage;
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

// The page's token taken at another moment before the post.
std::string TokenLoadedBefore(const SignedBook& book, Request request, long long seconds) {
  request.now = std::to_string(vtest::kDefaultNow - seconds + vtest::kFillSeconds);
  return book.token(request);
}

Response Send(const SignedBook& book, const Refusal& c) {
  switch (c.token) {
    case Token::kFromPage:
      return book.run(c.request);
    case Token::kNone:
      return book.box.run(c.request);
    case Token::kForged: {
      std::string token = book.token(c.request);
      token.back() = token.back() == 'A' ? 'B' : 'A';
      return book.box.run(vtest::WithToken(c.request, token));
    }
    case Token::kOld:
      return book.box.run(vtest::WithToken(c.request, TokenLoadedBefore(book, c.request, 86401)));
    case Token::kFresh:
      return book.box.run(vtest::WithToken(c.request, TokenLoadedBefore(book, c.request, 1)));
  }
  return Response();
}

// A visitor who made three entries in the last ten minutes; the log is
// started afresh after them.
void ThreeRecentEntries(const SignedBook& book) {
  for (long long age : {590, 300, 5}) {
    Request post = FormPost(EntryForm("Jo", "", "Earlier"));
    post.now = std::to_string(vtest::kDefaultNow - age);
    ASSERT_TRUE(book.run(post).hasHeader("Status: 303 See Other"));
  }
  book.box.remove("Family.csv");
}

// Fails every check: empty name, bad address, banned tag and keyword.
const std::vector<vtest::FormField> kSpam = EntryForm("", "bad", "<b>viagra</b>");
// The same with the trap field filled in, as a script fills in every field.
std::vector<vtest::FormField> TrapFilled() {
  std::vector<vtest::FormField> fields = kSpam;
  fields.push_back({"homepage", "http://spam.example/"});
  return fields;
}
// A message of five links that passes every other check.
const std::string kLinks = "Visit http://a.example www.b.example http://c.example "
                           "http://d.example mailto:e@f.example";

constexpr const char* kOldForm =
    "Your entry was sent from an old copy of the form<p>Please check it below and send it again";

TEST(PostingRefusals, EachCheckInItsOrder) {
  const std::string noLength = "Error: POST contained no CONTENT_LENGTH value";
  const Refusal cases[] = {
      {"signature", "[Config]\nSecurePost=True\n", FormPost(kSpam), 1, false,
       "Your session has timed-out or your address is blocked from posting<p>Go back and try "
       "again",
       "POST: Forbidden", kTestAgent, false, true},
      // A body that cannot be read is refused before its fields are looked
      // at: these lengths are the post's own, without a token.
      {"no length", "", Without(FormPost(kSpam), "CONTENT_LENGTH"), 0, false, noLength,
       "POST: No CONTENT_LENGTH value", kTestAgent, false, false, Token::kNone},
      {"length 0", "", WithLength(FormPost(kSpam), "0"), 0, false, noLength,
       "POST: No CONTENT_LENGTH value", kTestAgent, false, false, Token::kNone},
      {"no type", "", WithType(FormPost(kSpam), std::nullopt, vtest::MultipartBody(kSpam)), 0,
       false, "Error: POST contained no CONTENT_TYPE value", "POST: No CONTENT_TYPE value",
       kTestAgent, false, false, Token::kNone},
      {"short read", "", WithLength(FormPost(kSpam), "99999"), 0, false,
       "Error: Couldn't read 99999 bytes of CGI input from STDIN", "POST: CGI STDIN Read Failure",
       kTestAgent, false, false, Token::kNone},
      {"trap field", "", FormPost(TrapFilled()), 0, false, "Thank you for signing the guestbook",
       "POST: Honeypot", kTestAgent, false, false, Token::kNone},
      // A url-encoded post carries no field that the program can read, the
      // token neither.
      {"url-encoded", "",
       WithType(FormPost(kSpam), "application/x-www-form-urlencoded",
                "name=Jo&email=bad&message=%3Cb%3Eviagra"),
       0, false, kOldForm, "POST: Form Token Missing", kTestAgent, false, true, Token::kNone},
      {"no token", "", FormPost(kSpam), 0, false, kOldForm, "POST: Form Token Missing",
       kTestAgent, false, true, Token::kNone},
      {"forged token", "", FormPost(kSpam), 1, false,
       "This form was not made by this guestbook for your network<p>Please check your entry "
       "below and send it again",
       "POST: Form Token Forged", kTestAgent, false, true, Token::kForged},
      {"token of yesterday", "", FormPost(kSpam), 0, false,
       "The form was more than a day old<p>Please check your entry below and send it again",
       "POST: Form Token Expired", kTestAgent, false, true, Token::kOld},
      {"too fast", "", FormPost(kSpam), 0, false,
       "Your entry was sent too quickly after the form was loaded<p>Please check it below, wait "
       "a few seconds and send it again",
       "POST: Too Fast", kTestAgent, false, true, Token::kFresh},
      {"no name field", "", FormPost({{"email", "bad"}, {"message", "<b>viagra</b>"}}), 0, false,
       kNoName, "POST: Missing NAME Value", kTestAgent, false, true},
      {"empty name", "", FormPost(kSpam), 0, false, "You must enter a name",
       "POST: NAME Value is Empty", kTestAgent, false, true},
      {"blank name", "", FormPost(EntryForm(" \t\r\n ", "bad", "<b>viagra</b>")), 0, false,
       "You must enter a name", "POST: NAME Value is Empty", kTestAgent, false, true},
      {"e-mail", "", FormPost(EntryForm("Jo", "jo@x", "")), 0, false,
       "The email address is invalid or blocked - please try again",
       "POST: Invalid or blocked Email", "jo@x", false, true},
      {"hotmail", "[Config]\nBlockHotmail=True\n", FormPost(EntryForm("Jo", "Jo@HotMail.COM", "")),
       0, false, "The email address is invalid or blocked - please try again",
       "POST: Invalid or blocked Email", "Jo@HotMail.COM", false, true},
      {"no message", "", FormPost({{"name", "Jo"}, {"email", ""}}), 0, false,
       "You must enter a message", "POST: Missing MESSAGE Value", kTestAgent, false, true},
      {"empty message", "", FormPost(EntryForm("Jo", "jo@example.com", "")), 0, false,
       "You must enter a message", "POST: Missing MESSAGE Value", kTestAgent, false, true},
      {"blank message", "", FormPost(EntryForm("Jo", "jo@example.com", "\r\n \t\r\n")), 0, false,
       "You must enter a message", "POST: Missing MESSAGE Value", kTestAgent, false, true},
      {"banned tag", "", FormPost(EntryForm("Jo", "", "Buy <B>VIAGRA</B> " + kLinks)), 0, true,
       "HTML is banned and tag \"&lt;b ...&gt;\" was detected<p>Your IP address will be "
       "blocked for 7 days",
       "BANNED-HTML-Blocked-IP", "<b>", true, true},
      {"comment end", "", FormPost(EntryForm("Jo", "", "-->")), 0, true,
       "HTML is banned and tag \"&lt;-- ...&gt;\" was detected<p>Your IP address will be "
       "blocked for 7 days",
       "BANNED-HTML-Blocked-IP", "'-->", true, true},  // marked as text for a spreadsheet
      {"keyword", "[Config]\nSleepDelay=0\n",
       FormPost(EntryForm("Jo", "", "Cheap ViAgRa " + kLinks)), 0, true,
       "Banned word or phrase \"viagra\" detected<p>Your IP address will be blocked for 7 days",
       "Keyword-Blocked-IP", "viagra", true, true},
      {"keyword from the local machine", "",
       FormPost(EntryForm("Jo", "", "Cheap viagra"), "127.0.0.1"), 0, true,
       "Banned keyword IP block triggered but will not apply to 127.0.0.1<p>", "", "", false,
       true},
      {"links", "", FormPost(EntryForm("Jo", "", kLinks)), 0, false,
       "Your message holds 5 links, and this guestbook takes at most 3 in one message<p>Please "
       "remove some of them below and send it again",
       "POST: Too Many Links", "5 links", false, true, Token::kFromPage, ThreeRecentEntries},
      {"rate", "", FormPost(EntryForm("Jo", "", "Hello again")), 0, false,
       "Too many entries have come from your address in the last 10 minutes<p>Please try again "
       "after 14:04",
       "POST: Rate Limit", kTestAgent, false, true, Token::kFromPage, ThreeRecentEntries},
      // A FIFO exists and is no directory, but no book can be read from it:
      // the count, before any check of the post, says so.
      {"data file", "", FormPost(EntryForm("Jo", "", "Hello")), 1, false,
       "Cannot open datafile", "", "", false, false, Token::kNone,
       [](const SignedBook& book) {
         book.box.remove("Family.dat");
         ASSERT_EQ(mkfifo(book.box.path("Family.dat").c_str(), 0666), 0);
       }},
  };
  for (const Refusal& c : cases) {
    SignedBook book(c.settings);
    const bool fifo = c.trace == "data file";
    if (c.prepare) c.prepare(book);
    // A view first, so that the post's routing has nothing left to write:
    // whatever changes in the book's files then is the post's doing.
    // (A FIFO in place of the data file is not read.)
    if (!fifo) book.box.get("book=Family");
    const std::string data = fifo ? std::string() : book.data();
    const std::string settings = book.box.readFile("Vellumo.ini");
    const std::string ledger = vtest::LedgerFiles(book.box);
    const std::string address = c.request.remoteAddr.value_or("");
    Response out = Send(book, c);

    std::string message = c.message;
    std::string event = c.event;
    for (std::string* text : {&message, &event}) {
      const std::size_t at = text->find("%s");
      if (at != std::string::npos) text->replace(at, 2, book.box.path("Family.dat"));
    }
    EXPECT_EQ(out.exitStatus, c.exitStatus) << c.trace;
    EXPECT_EQ(out.hasHeader("Status: 406 Not Acceptable"), c.notAcceptable) << c.trace;
    EXPECT_TRUE(out.hasHeader(vtest::kPageContentType)) << c.trace;
    // The refusal's message comes first; the form, when it is given back,
    // after it.
    const std::string page = vtest::ErrorPageTop(kFamilyCss, message, vtest::kBackToBook);
    EXPECT_EQ(out.body.substr(0, page.size()), page) << c.trace;
    const std::string rest = out.body.substr(std::min(page.size(), out.body.size()));
    if (c.formAgain) {
      EXPECT_EQ(rest.rfind("<form action=\"/cgi-bin/Vellumo?book=Family", 0), 0u)
          << c.trace << rest;
      EXPECT_EQ(vtest::TokenOn(rest).size(), 108u) << c.trace;
    } else {
      EXPECT_EQ(rest, vtest::kPageEnd) << c.trace;
    }
    EXPECT_EQ(book.log(), event.empty() ? "" : LogLine(address, event, c.detail)) << c.trace;
    // The log marks a detail that a spreadsheet would take for a formula;
    // the block list keeps the tag as it is.
    const std::string tag = c.detail.rfind("'", 0) == 0 ? c.detail.substr(1) : c.detail;
    const std::string reason =
        (c.event == "Keyword-Blocked-IP" ? "keyword \"" : "HTML tag \"") + tag + "\"";
    EXPECT_EQ(book.blockList(), c.blocked ? BlockLine(address, reason) : "") << c.trace;
    if (!fifo) {
      EXPECT_EQ(book.data(), data) << c.trace;
      EXPECT_EQ(book.box.readFile("Vellumo.ini"), settings) << c.trace;
      EXPECT_EQ(vtest::LedgerFiles(book.box), ledger) << c.trace;
    }
  }
}

// What the visitor wrote comes back in the form as text, escaped, with a
// token of its own, so that sending the form again is all it takes.
TEST(PostingRefusals, TheFormComesBackFilledIn) {
  SignedBook book;
  const std::string message = "Line one\n</textarea><script>alert(1)</script> & \"more\"";
  const Request request = FormPost(EntryForm(" \t", "ann\"@x.org", message));
  const std::string sent = book.token(request);
  Response out = book.box.run(vtest::WithToken(request, sent));
  EXPECT_NE(out.body.find("You must enter a name"), std::string::npos);
  EXPECT_EQ(out.body.find("<script>"), std::string::npos);
  EXPECT_NE(out.body.find("name=\"name\" id=\"name\" size=\"30\" value=\" \t\">"), std::string::npos);
  EXPECT_NE(out.body.find("name=\"email\" id=\"email\" size=\"30\" value=\"ann&quot;@x.org\">"),
            std::string::npos);
  EXPECT_NE(out.body.find("rows=\"3\">Line one\n&lt;/textarea&gt;&lt;script&gt;alert(1)&lt;/script&gt; "
                          "&amp; &quot;more&quot;</textarea>"),
            std::string::npos);
  const std::string fresh = vtest::TokenOn(out.body);
  EXPECT_NE(fresh, sent);

  // The form sent again, with its name now, a while later, is taken.
  Request again = FormPost(EntryForm("Ann", "", message));
  again.now = std::to_string(vtest::kDefaultNow + 30);
  out = book.box.run(vtest::WithToken(again, fresh));
  EXPECT_TRUE(out.hasHeader("Status: 303 See Other"));
  EXPECT_EQ(book.newest().substr(93, message.size()), message);
}

}  // namespace
