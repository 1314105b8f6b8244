// The book's Atom feed at ?book=NAME&feed: the newest entries, the data
// file's validators, and a conditional request answered without the book.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::Request;
using vtest::Response;

std::string HeaderValue(const Response& out, const std::string& name) {
  for (const std::string& line : out.headers) {
    if (line.rfind(name + ": ", 0) == 0) return line.substr(name.size() + 2);
  }
  return "";
}

Response Feed(const AdminBook& book, const vtest::Request::Env& env = {}) {
  Request r;
  r.query = "book=Family&feed";
  r.remoteAddr = "10.0.0.9";
  r.env = env;
  return book.box.run(r);
}

TEST(Feed, NewestEntriesWithTheDataFilesValidators) {
  AdminBook book(25, "[Family]\nTitle=Our <Family>\n");
  Response out = Feed(book);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(HeaderValue(out, "Content-type"), "application/atom+xml; charset=utf-8");
  EXPECT_FALSE(HeaderValue(out, "ETag").empty());
  EXPECT_NE(HeaderValue(out, "Last-Modified").find(" GMT"), std::string::npos);
  EXPECT_EQ(out.body.rfind("<?xml", 0), 0u);
  EXPECT_NE(out.body.find("<title type=\"text\">Our &lt;Family&gt;</title>"), std::string::npos);
  // Twenty entries, newest first, each linking to its page; no address or
  // e-mail of a signer.
  std::size_t entries = 0;
  for (std::size_t at = out.body.find("<entry>"); at != std::string::npos;
       at = out.body.find("<entry>", at + 1)) {
    ++entries;
  }
  EXPECT_EQ(entries, 20u);
  EXPECT_LT(out.body.find("Visitor 25"), out.body.find("Visitor 24"));
  EXPECT_EQ(out.body.find("Visitor 5<"), std::string::npos);
  EXPECT_NE(out.body.find("http://localhost/cgi-bin/Vellumo?book=Family&amp;pos=25"),
            std::string::npos);
  EXPECT_EQ(out.body.find("192.168.1.20"), std::string::npos);
  // The guestbook page names its feed.
  EXPECT_NE(book.get("").body.find("type=\"application/atom+xml\""), std::string::npos);
}

// A reader holding the current feed gets 304 and no body; any change of the
// data file gives a new validator.
TEST(Feed, AConditionalRequestIsAnsweredWithoutTheBook) {
  AdminBook book(3, "");
  Response first = Feed(book);
  const std::string tag = HeaderValue(first, "ETag");
  const std::string modified = HeaderValue(first, "Last-Modified");
  for (const vtest::Request::Env& env :
       {vtest::Request::Env{{"HTTP_IF_NONE_MATCH", tag}},
        vtest::Request::Env{{"HTTP_IF_MODIFIED_SINCE", modified}}}) {
    Response again = Feed(book, env);
    EXPECT_EQ(again.exitStatus, 0);
    EXPECT_EQ(again.headers.front(), "Status: 304 Not Modified");
    EXPECT_EQ(again.body, "");
  }
  Response stale = Feed(book, {{"HTTP_IF_NONE_MATCH", "\"1-2-3\""}});
  EXPECT_NE(stale.body.find("<feed"), std::string::npos);
  book.box.writeFile("Family.dat", vtest::BookOf(4));
  EXPECT_NE(HeaderValue(Feed(book), "ETag"), tag);
}

// An offline book has no feed for its readers either: the feed answers as
// the guestbook page does, whoever asks and whatever else the query holds.
// Only the administrative actions themselves pass.
TEST(Feed, AnOfflineBooksFeedIsOffline) {
  AdminBook book(3, "[Family]\nLocked=True\n");
  for (const char* address : {"10.0.0.9", "127.0.0.1"}) {
    const Response page = book.get("", address);
    ASSERT_NE(page.body.find("temporarily offline"), std::string::npos) << address;
    for (const char* query : {"feed", "feed&admin", "admin&feed", "feed&admin&export"}) {
      const Response out = book.get(query, address);
      EXPECT_EQ(out.headers.front(), "Status: 503 Service Unavailable") << query << address;
      EXPECT_EQ(out.body, page.body) << query << " from " << address;
    }
  }
  const Response administration = book.get("admin");
  EXPECT_EQ(administration.exitStatus, 0);
  EXPECT_NE(administration.body.find("Database \"Family\" is locked"), std::string::npos);
}

}  // namespace
