// How a post refused for spam is answered: the signature a signed book asks
// for, the header lines of a 406 refusal under each setting, and the delay a
// keyword costs a client that is not the local machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::FormPost;
using vtest::kDefaultNow;
using vtest::kTestAgent;
using vtest::kVisitor;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

// The signature in the form's action of the book's page at a moment.
std::string SignatureOnPage(const SignedBook& book, long long now) {
  Request view;
  view.query = "book=Family";
  view.now = std::to_string(now);
  const std::string body = book.box.run(view).body;
  const std::size_t at = body.find("&sig=");
  if (at == std::string::npos) return std::string();
  return body.substr(at + 5, body.find('"', at) - at - 5);
}

TEST(PostingSpam, SignedBookWantsTheDaysSignature) {
  SignedBook book("[Config]\nSecurePost=True\n");
  const std::string today = SignatureOnPage(book, kDefaultNow);
  const std::string yesterday = SignatureOnPage(book, kDefaultNow - 86400);
  ASSERT_EQ(today.size(), 16u);
  ASSERT_NE(today, yesterday);
  for (const std::string& query :
       {std::string("book=Family"), std::string("book=Family&sig"), std::string("book=Family&sig="),
        "book=Family&sig=" + yesterday}) {
    SignedBook fresh("[Config]\nSecurePost=True\n");
    Response out = fresh.run(FormPost(EntryForm("Jo", "", "Hello"), kVisitor, query));
    EXPECT_EQ(out.exitStatus, 1) << query;
    EXPECT_EQ(fresh.log(), LogLine(kVisitor, "POST: Forbidden", kTestAgent)) << query;
    EXPECT_EQ(fresh.data(), vtest::BookOf(3)) << query;
  }
  Response out =
      book.run(FormPost(EntryForm("Jo", "", "Hello"), kVisitor, "book=Family&sig=" + today));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(book.log(), vtest::NewEntryLine(kVisitor));
  EXPECT_EQ(book.data().size(), 4 * vtest::kRecordSize);
}

TEST(PostingSpam, HeaderLinesOfARefusal) {
  struct Case {
    std::string settings;
    std::vector<std::string> headers;
    std::string debugLine;  // the event Debug adds
  };
  const Case cases[] = {
      {"", {"Status: 406 Not Acceptable", vtest::kPageContentType}, "Sending-header 406"},
      {"RawCGI=True\n", {"HTTP/1.0 200 OK", vtest::kPageContentType}, "Sending-header 406"},
      {"SendErrorHeaders=False\n", {vtest::kPageContentType}, "Sending-header 200"},
  };
  for (const Case& c : cases) {
    SignedBook book("[Config]\nDebug=True\n" + c.settings);
    Request request = FormPost(EntryForm("Jo", "", "<u>x</u>"));
    Response out = book.run(request);
    EXPECT_EQ(out.exitStatus, 0) << c.settings;
    EXPECT_EQ(out.headers, vtest::WithSecurityLines(c.headers)) << c.settings;
    // The three DEBUG lines come first; the refusal's own lines end the log.
    const std::string log = book.log();
    const std::string ending =
        LogLine(kVisitor, "BANNED-HTML-Blocked-IP", "<u>") + LogLine(kVisitor, c.debugLine, "-");
    ASSERT_GE(log.size(), ending.size()) << c.settings;
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending) << c.settings;
  }
}

// A CGI run makes a keyword's refusal wait SleepDelay seconds; a FastCGI
// worker never waits, since the wait would hold it from everyone else's
// requests. The local machine is never kept waiting, however long the delay
// is set.
TEST(PostingSpam, KeywordDelay) {
  if (vtest::RunsViaFastCgi()) {
    SignedBook shared("[Config]\nSleepDelay=60\n");
    Response out = shared.post(EntryForm("Jo", "", "viagra"));
    EXPECT_LT(out.seconds, 10.0);
    EXPECT_TRUE(out.hasHeader("Status: 406 Not Acceptable"));
    EXPECT_EQ(shared.blockList(), vtest::BlockLine(kVisitor, "keyword \"viagra\""));
  } else {
    SignedBook slow("[Config]\nSleepDelay=1\n");
    Response out = slow.post(EntryForm("Jo", "", "viagra"));
    EXPECT_GE(out.seconds, 1.0);
    EXPECT_EQ(slow.blockList(), vtest::BlockLine(kVisitor, "keyword \"viagra\""));
  }

  SignedBook local("[Config]\nSleepDelay=60\n");
  Response out = local.post(EntryForm("Jo", "", "viagra"), "127.0.0.1");
  EXPECT_LT(out.seconds, 10.0);
  EXPECT_TRUE(out.hasHeader("Status: 406 Not Acceptable"));
  EXPECT_EQ(local.log(), "");
  EXPECT_EQ(local.blockList(), "");
}

// The local machine is told about a keyword, never blocked, in every form
// of its loopback address.
TEST(PostingSpam, KeywordFromTheLoopbackAddressInAnyForm) {
  for (const char* address : {"::1", "0:0:0:0:0:0:0:1", "::ffff:127.0.0.1"}) {
    SignedBook book("[Config]\nSleepDelay=60\n");
    Response out = book.post(EntryForm("Jo", "", "viagra"), address);
    EXPECT_LT(out.seconds, 10.0) << address;
    const std::string page = vtest::ErrorPageTop(
        vtest::kFamilyCss,
        std::string("Banned keyword IP block triggered but will not apply to ") + address + "<p>",
        vtest::kBackToBook);
    EXPECT_EQ(out.body.substr(0, page.size()), page) << address;
    EXPECT_EQ(book.log(), "") << address;
    EXPECT_EQ(book.blockList(), "") << address;
  }
}

// One host holds a whole /64: banning an IPv6 visitor bans its /64, and
// nothing beside it.
TEST(PostingSpam, BanOfAnIpv6VisitorCoversItsSlash64) {
  SignedBook book("[Config]\nSleepDelay=0\n");
  Response out = book.post(EntryForm("Jo", "", "Buy viagra"), "2001:db8::1");
  EXPECT_TRUE(out.hasHeader("Status: 406 Not Acceptable"));
  EXPECT_EQ(book.blockList(), vtest::BlockLine("2001:db8::/64", "keyword \"viagra\""));
  EXPECT_EQ(book.log(), LogLine("2001:db8::1", "Keyword-Blocked-IP", "viagra"));

  const std::string banned = "is blocked from access to this page";
  // The ban comes before anything of the post is looked at, its token too.
  out = book.box.run(FormPost(EntryForm("Jo", "", "Hello"), "2001:db8::2"));
  EXPECT_NE(out.body.find("Your IP address (2001:db8::2) " + banned), std::string::npos);
  out = book.post(EntryForm("Jo", "", "Hello"), "2001:db8:0:1::1");
  EXPECT_EQ(out.body.find(banned), std::string::npos);
  EXPECT_EQ(book.log(), LogLine("2001:db8::1", "Keyword-Blocked-IP", "viagra") +
                            LogLine("2001:db8::2", "IP-Banned", kTestAgent) +
                            vtest::NewEntryLine("2001:db8:0:1::1"));
  EXPECT_EQ(book.data().size(), 4 * vtest::kRecordSize);
}

}  // namespace
