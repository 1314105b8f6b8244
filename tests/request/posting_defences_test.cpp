// The defences of the guestbook form against scripts, at their boundaries
// and with the harness's fixed clock: the form token's age, a form sent
// twice, the rate limit of one address, the cap on links, and the
// administration page's count of what they refused. None of them bans
// anybody.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "admin_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::FormPost;
using vtest::kDefaultNow;
using vtest::kRecordSize;
using vtest::kTestAgent;
using vtest::kVisitor;
using vtest::LocationOf;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;
using vtest::WithToken;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// The token of the book's page as loaded at a moment.
std::string TokenAt(const SignedBook& book, long long now, const std::string& address = kVisitor) {
  Request view;
  view.query = "book=Family";
  view.remoteAddr = address;
  view.now = std::to_string(now);
  return vtest::TokenOn(book.box.run(view).body);
}

// A post of the entry form at a moment, with the given token.
Response PostAt(const SignedBook& book, long long now, const std::string& token,
                const std::string& message = "Hello", const std::string& address = kVisitor) {
  Request post = FormPost(EntryForm("Jo", "", message), address);
  post.now = std::to_string(now);
  return book.box.run(WithToken(post, token));
}

// A log line of the visitor's at another time of the harness's day.
std::string LogLineAt(const std::string& time, const std::string& event, const std::string& detail) {
  return LogLine(kVisitor, event, detail).replace(14, 8, time);
}

int Entries(const SignedBook& book) { return static_cast<int>(book.data().size() / kRecordSize); }

// The token's age decides, to the second: at least MinFillSeconds, at most
// a day.
TEST(PostingDefences, TokenAgeAtItsBoundaries) {
  struct Case {
    std::string settings;
    long long age;
    std::string event;  // empty: taken
  };
  const Case cases[] = {
      {"", 3, ""},
      {"", 2, "POST: Too Fast"},
      {"", 0, "POST: Too Fast"},
      {"[Config]\nMinFillSeconds=0\n", 0, ""},
      {"[Config]\nMinFillSeconds=20\n", 19, "POST: Too Fast"},
      {"[Config]\nMinFillSeconds=20\n", 20, ""},
      {"", 86400, ""},
      {"", 86401, "POST: Form Token Expired"},
      // A page served by a clock that was ahead: a minute counts as now.
      {"[Config]\nMinFillSeconds=0\n", -60, ""},
      {"[Config]\nMinFillSeconds=0\n", -61, "POST: Form Token Ahead"},
      {"", -60, "POST: Too Fast"},
  };
  for (const Case& c : cases) {
    const std::string trace = c.settings + " age " + std::to_string(c.age);
    SignedBook book(c.settings);
    const std::string token = TokenAt(book, kDefaultNow - c.age);
    Response out = PostAt(book, kDefaultNow, token);
    EXPECT_EQ(Entries(book), c.event.empty() ? 4 : 3) << trace;
    if (c.event.empty()) {
      EXPECT_TRUE(out.hasHeader("Status: 303 See Other")) << trace;
    } else {
      EXPECT_EQ(book.log(), LogLine(kVisitor, c.event, kTestAgent)) << trace;
    }
  }
}

// A token is for one book only.
TEST(PostingDefences, TokenOfAnotherBookIsForged) {
  SignedBook book;
  book.box.writeFile("Other.dat", vtest::BookOf(1));
  Request view;
  view.query = "book=Other";
  view.remoteAddr = kVisitor;
  view.now = std::to_string(kDefaultNow - 10);
  const std::string token = vtest::TokenOn(book.box.run(view).body);
  Response out = PostAt(book, kDefaultNow, token);
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(book.log(), LogLine(kVisitor, "POST: Form Token Forged", kTestAgent));
  EXPECT_EQ(Entries(book), 3);
}

// A form is signed for the network it was served to: the /24 of an IPv4
// client, the /64 of an IPv6 one. From elsewhere it does not post.
TEST(PostingDefences, TokenOfAnotherNetworkIsForged) {
  const struct {
    std::string loadedFrom;
    std::string postedFrom;
    bool taken;
  } cases[] = {
      {kVisitor, "10.0.0.200", true},
      {kVisitor, "::ffff:10.0.0.7", true},
      {kVisitor, "10.0.1.9", false},
      {"2001:db8:0:1::1", "2001:db8:0:1:ffff::9", true},
      {"2001:db8:0:1::1", "2001:db8:0:2::1", false},
      {"::1", "127.0.0.1", true},
  };
  for (const auto& c : cases) {
    SignedBook book;
    Response out = PostAt(book, kDefaultNow, TokenAt(book, kDefaultNow - 10, c.loadedFrom), "Hi",
                          c.postedFrom);
    EXPECT_EQ(Entries(book), c.taken ? 4 : 3) << c.loadedFrom << " " << c.postedFrom;
    if (!c.taken) {
      EXPECT_EQ(book.log(), LogLine(c.postedFrom, "POST: Form Token Forged", kTestAgent));
      // The form comes back signed for the network the visitor is in now.
      Response again = PostAt(book, kDefaultNow + 10, vtest::TokenOn(out.body), "Hi", c.postedFrom);
      EXPECT_TRUE(again.hasHeader("Status: 303 See Other")) << c.postedFrom;
    }
  }
}

// A form sent again (a reload, a replay) makes no second entry: the answer
// is the page of the entry it made, found where it stands now.
TEST(PostingDefences, AFormSentTwiceMakesOneEntry) {
  SignedBook book;
  const std::string token = TokenAt(book, kDefaultNow - 10);
  Response first = PostAt(book, kDefaultNow, token, "First words");
  EXPECT_EQ(LocationOf(first), "/cgi-bin/Vellumo?book=Family&pos=4&done=posted");
  EXPECT_TRUE(Has(vtest::LedgerFiles(book.box), "\n" + std::to_string(kDefaultNow) + " "));

  Response again = PostAt(book, kDefaultNow + 60, token, "Other words");
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_EQ(LocationOf(again), "/cgi-bin/Vellumo?book=Family&pos=4&done=already");
  EXPECT_EQ(Entries(book), 4);
  EXPECT_TRUE(Has(book.follow(again).body,
                  "<p class=notice>Your entry was already saved: it is in the book once</p>"));

  // Entry 1 deleted meanwhile: the entry is number 3 now. Where no header
  // lines may be printed, the page is shown at once.
  std::string data = book.data();
  book.box.writeFile("Family.dat", data.substr(kRecordSize));
  book.box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nSendHeader=False\n"));
  Response third = PostAt(book, kDefaultNow + 120, token, "Third words");
  EXPECT_EQ(third.headers, std::vector<std::string>());
  EXPECT_TRUE(Has(third.body, "Your entry was already saved"));
  EXPECT_TRUE(Has(third.body, "First words"));
  EXPECT_EQ(third.body.find("Visitor 1<"), std::string::npos);
  EXPECT_TRUE(Has(third.body, "Visitor 3"));
  EXPECT_EQ(Entries(book), 3);
  EXPECT_EQ(book.log(), vtest::NewEntryLine(kVisitor) +
                            LogLineAt("14:04:09", "POST: Form Token Reused", "entry 4") +
                            LogLineAt("14:05:09", "POST: Form Token Reused", "entry 4"));
}

// The ledger takes a book's name at any length the program accepts: a form
// of a book of 200 letters is found when sent again, and its sender meets
// the rate limit.
TEST(PostingDefences, ALongBookNameKeepsItsDefences) {
  const std::string name(200, 'L');
  SignedBook book;
  book.box.writeFile(name + ".dat", vtest::BookOf(1));
  auto tokenAt = [&](long long at) {
    Request view;
    view.query = "book=" + name;
    view.remoteAddr = kVisitor;
    view.now = std::to_string(at);
    return vtest::TokenOn(book.box.run(view).body);
  };
  auto post = [&](long long at, const std::string& token) {
    Request sent = FormPost(EntryForm("Jo", "", "Hello"), kVisitor, "book=" + name);
    sent.now = std::to_string(at);
    return book.box.run(WithToken(sent, token));
  };
  const std::string token = tokenAt(kDefaultNow - 10);
  EXPECT_NE(LocationOf(post(kDefaultNow, token)).find("&pos=2&done=posted"), std::string::npos);
  for (int again = 1; again <= 4; ++again) {
    EXPECT_NE(LocationOf(post(kDefaultNow + again, token)).find("&pos=2&done=already"),
              std::string::npos)
        << again;
  }
  EXPECT_TRUE(post(kDefaultNow + 20, tokenAt(kDefaultNow)).hasHeader("Status: 303 See Other"));
  EXPECT_TRUE(post(kDefaultNow + 30, tokenAt(kDefaultNow)).hasHeader("Status: 303 See Other"));
  EXPECT_TRUE(Has(post(kDefaultNow + 40, tokenAt(kDefaultNow)).body,
                  "Too many entries have come from your address"));
  EXPECT_EQ(book.box.readFile(name + ".dat").size(), 4 * kRecordSize);
}

// Two copies of one form at the same moment (a double click): one entry.
TEST(PostingDefences, TwoCopiesAtOnceMakeOneEntry) {
  SignedBook book("[Config]\nPostLimit=0\n");
  const std::string token = TokenAt(book, kDefaultNow - 10);
  std::vector<std::thread> senders;
  std::vector<Response> answers(6);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    senders.emplace_back([&, i] { answers[i] = PostAt(book, kDefaultNow, token); });
  }
  for (std::thread& sender : senders) sender.join();
  EXPECT_EQ(Entries(book), 4);
  for (const Response& answer : answers) {
    EXPECT_EQ(LocationOf(answer).rfind("/cgi-bin/Vellumo?book=Family&pos=4&done=", 0), 0u)
        << answer.output;
  }
}

// Three entries in ten minutes from one address; the fourth is told when
// it may come, and comes then. An IPv6 host is its /64.
TEST(PostingDefences, RateLimitAtItsBoundaries) {
  SignedBook book;
  const std::string limit = "Too many entries have come from your address in the last 10 minutes";
  for (long long at : {0, 1, 2}) {
    Response out = PostAt(book, kDefaultNow + at, TokenAt(book, kDefaultNow - 10));
    EXPECT_TRUE(out.hasHeader("Status: 303 See Other")) << at;
  }
  Response fourth = PostAt(book, kDefaultNow + 599, TokenAt(book, kDefaultNow + 500));
  EXPECT_TRUE(Has(fourth.body, limit + "<p>Please try again after 14:14"));
  EXPECT_EQ(Entries(book), 6);
  // Another address is another sender.
  Response other = PostAt(book, kDefaultNow + 599, TokenAt(book, kDefaultNow + 500, "10.0.0.10"),
                          "Hi", "10.0.0.10");
  EXPECT_TRUE(other.hasHeader("Status: 303 See Other"));
  // The first entry is 600 seconds old: one more fits.
  Response later = PostAt(book, kDefaultNow + 600, TokenAt(book, kDefaultNow + 500));
  EXPECT_TRUE(later.hasHeader("Status: 303 See Other"));
  EXPECT_EQ(Entries(book), 8);

  SignedBook six("[Config]\nPostLimit=1\nPostWindowMinutes=60\n");
  PostAt(six, kDefaultNow, TokenAt(six, kDefaultNow - 10, "2001:db8::1"), "Hi", "2001:db8::1");
  Response sameHost = PostAt(six, kDefaultNow, TokenAt(six, kDefaultNow - 10, "2001:db8::2"), "Hi",
                             "2001:db8::2");
  EXPECT_TRUE(Has(sameHost.body, "in the last 60 minutes<p>Please try again after 15:04"));
  Response otherHost =
      PostAt(six, kDefaultNow, TokenAt(six, kDefaultNow - 10, "2001:db8:0:1::1"), "Hi",
             "2001:db8:0:1::1");
  EXPECT_TRUE(otherHost.hasHeader("Status: 303 See Other"));
  EXPECT_EQ(Entries(six), 5);
  // Refused, not banned: the address may read the book.
  EXPECT_EQ(six.blockList(), "");

  // A window of a day ends tomorrow.
  SignedBook day("[Config]\nPostLimit=1\nPostWindowMinutes=1440\n");
  PostAt(day, kDefaultNow, TokenAt(day, kDefaultNow - 10));
  Response tomorrow = PostAt(day, kDefaultNow + 60, TokenAt(day, kDefaultNow));
  EXPECT_TRUE(Has(tomorrow.body, "in the last 1440 minutes<p>Please try again after Thursday 2nd "
                                 "June 2011 at 14:04"))
      << tomorrow.body;
}

// The administrators try their book out as often as they like; 0 turns the
// limit off for everybody.
TEST(PostingDefences, RateLimitExemptionsAndOff) {
  struct Case {
    std::string settings;
    std::string address;
  };
  const Case cases[] = {
      {"", "127.0.0.1"},
      {"[Family]\nAdminFilter=10.0.0.*\n", kVisitor},
      {"[Config]\nPostLimit=0\n", kVisitor},
      {"[Config]\nPostWindowMinutes=0\n", kVisitor},
  };
  for (const Case& c : cases) {
    SignedBook book(c.settings);
    for (int i = 0; i < 5; ++i) {
      PostAt(book, kDefaultNow + i, TokenAt(book, kDefaultNow - 10, c.address), "Hi", c.address);
    }
    EXPECT_EQ(Entries(book), 8) << c.settings << c.address;
  }
}

// At the cap a message is taken; one link more and it is refused, with the
// limit named. Every link the page makes of it says where it came from.
TEST(PostingDefences, LinksAtTheCap) {
  const std::string three = "See http://a.example, www.b.example and mailto:c@d.example";
  struct Case {
    std::string settings;
    std::string message;
    bool taken;
  };
  const Case cases[] = {
      {"", three, true},
      {"", three + " ftp://e.example", false},
      {"[Family]\nAllowHTML=True\n", three + " <a href=x>e</a>", false},
      {"[Family]\nAllowHTML=True\n", "<a href=\"http://a.example\">a</a> www.b.example", true},
      {"[Config]\nMaxLinks=0\n", "http://a.example", false},
      {"[Config]\nMaxLinks=0\n", "no link at all", true},
      {"[Config]\nMaxLinks=10\n", three + three + three, true},
  };
  for (const Case& c : cases) {
    SignedBook book(c.settings);
    Response out = book.post(EntryForm("Jo", "", c.message));
    EXPECT_EQ(Entries(book), c.taken ? 4 : 3) << c.settings << c.message;
    if (!c.taken) {
      EXPECT_TRUE(Has(out.body, "Your message holds ")) << c.message;
      EXPECT_TRUE(Has(out.body, "and this guestbook takes at most ")) << c.message;
      EXPECT_EQ(book.blockList(), "") << c.message;
    }
  }
  SignedBook book;
  Response page = book.follow(book.post(EntryForm("Jo", "", three)));
  EXPECT_TRUE(Has(page.body, "<a href=\"http://a.example,\" target=\"_blank\" "
                             "rel=\"nofollow ugc noopener\">http://a.example,</a>"));
  EXPECT_TRUE(Has(page.body, "<a href=\"http://www.b.example\" target=\"_blank\" "
                             "rel=\"nofollow ugc noopener\">"));
}

// A filled-in trap field is thanked for and stores nothing; the form that a
// person sends carries it empty and is taken.
TEST(PostingDefences, TrapField) {
  SignedBook book;
  std::vector<vtest::FormField> fields = EntryForm("Jo", "", "Hello");
  fields.push_back({"homepage", ""});
  EXPECT_TRUE(book.post(fields).hasHeader("Status: 303 See Other"));
  fields.back().value = "x";
  Response out = book.post(fields);
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.body, vtest::ErrorPage(vtest::kFamilyCss, "Thank you for signing the guestbook",
                                       vtest::kBackToBook));
  EXPECT_EQ(Entries(book), 4);
  EXPECT_EQ(book.blockList(), "");
}

// The administration page counts the week's refusals by reason (its site's
// address set, it has nothing to say before them).
TEST(PostingDefences, AdministrationPageCountsTheRefusals) {
  SignedBook book("[Config]\nSleepDelay=0\nSiteAddress=http://localhost\n");
  std::vector<vtest::FormField> trap = EntryForm("Jo", "", "Hello");
  trap.push_back({"homepage", "x"});
  book.post(trap);
  book.post(trap);
  book.box.run(FormPost(EntryForm("Jo", "", "Hello")));
  book.post(EntryForm("Jo", "", "http://a http://b http://c http://d"));
  book.post(EntryForm("Jo", "", "Hello"));
  // A week and a day ago: no longer counted.
  book.box.writeFile("Family.csv", "\"2011/05/24\",\"14:03:09\",\"10.0.0.1\",\"POST: Honeypot\",\"-\"\r\n" +
                                       book.log());
  Request admin;
  admin.query = "book=Family&admin";
  const std::string page = book.box.run(admin).body;
  EXPECT_TRUE(Has(page, "<h2><center>Guestbook Administration</center></h2>"
                        "<p class=refused>Posts refused in the last 7 days: 4 (hidden field "
                        "filled in: 2, form without a token (an old page or a script): 1, too "
                        "many links: 1)</p>\n"))
      << page;
}

}  // namespace
