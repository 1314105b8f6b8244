// A moderated book takes a visitor's post into its pending file instead of
// the book, by its rules; the visitor is told that the entry waits, and no
// page, count or feed of the book shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moderation_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::EntryNames;
using vtest::kVisitor;
using vtest::Response;
using vtest::SignedBook;
using vtest::StoredEntry;

// Ann has signed before, from 192.168.1.20 with her e-mail address; the
// welcome record stands first.
std::string AnnsBook() {
  StoredEntry welcome = vtest::NumberedEntry(1);
  welcome.ip = "127.0.0.1";
  StoredEntry ann = vtest::NumberedEntry(2);
  ann.name = "Ann";
  ann.email = "ann@example.org";
  ann.ip = "192.168.1.20";
  return vtest::RecordOf(welcome) + vtest::RecordOf(ann);
}

// A value as a CSV column holds it: double quotes doubled.
std::string Csv(std::string text) {
  for (std::size_t at = text.find('"'); at != std::string::npos; at = text.find('"', at + 2)) {
    text.insert(at, 1, '"');
  }
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(ModerationHold, EachRuleHoldsOrLetsThrough) {
  struct Case {
    std::string moderation;  // the book's setting; empty: none
    std::string address;
    std::string name;
    std::string email;
    std::string message;
    std::string reason;  // the Held-Entry reason; empty: the entry goes into the book
  };
  const std::vector<Case> cases = {
      {"", kVisitor, "Bob", "", "Hello", ""},
      {"off", kVisitor, "Bob", "", "Hello", ""},
      {"all", "192.168.1.20", "Ann", "ann@example.org", "Hello again", "every entry"},
      {"ALL", "192.168.1.20", "Ann", "", "Hello", "every entry"},
      // A word the program does not know holds everything.
      {"sometimes", "192.168.1.20", "Ann", "", "Hello", "every entry"},
      {"rules", kVisitor, "Bob", "", "Hello", "new signer"},
      {"Rules", "192.168.1.20", "Ann", "", "Hello again", ""},
      {"rules", "::ffff:192.168.1.20", "Ann", "", "Hello from the other spelling", ""},
      {"rules", kVisitor, "Ann", "ANN@example.org", "New address, same mail", ""},
      {"rules", "192.168.1.20", "Ann", "", "See www.example.org and http://x.example", "2 links"},
      {"rules", "192.168.1.20", "Ann", "", "I won at the CASINO", "hold word \"casino\""},
      {"rules", "192.168.1.20", "Casino Ann", "", "Hello", "hold word \"casino\""},
      {"rules", kVisitor, "Bob", "", "the casino", "hold word \"casino\""},
  };
  for (const Case& c : cases) {
    const std::string trace = c.moderation + " " + c.address + " " + c.message;
    SignedBook book(c.moderation.empty() ? "" : "[Family]\nModeration=" + c.moderation + "\n");
    book.box.writeFile("Family.dat", AnnsBook());
    book.box.writeFile("Vellumo-holdwords.txt", "# held back\r\ncasino\r\n");
    const Response out = book.post(EntryForm(c.name, c.email, c.message), c.address);
    EXPECT_EQ(out.exitStatus, 0) << trace;
    const std::string location = vtest::LocationOf(out);
    if (c.reason.empty()) {
      EXPECT_TRUE(EndsWith(location, "&pos=3&done=posted")) << trace << " " << location;
      EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Ann," + c.name) << trace;
      EXPECT_EQ(book.box.readFile("Family.pending"), "") << trace;
      continue;
    }
    EXPECT_TRUE(EndsWith(location, "&pos=2&done=held")) << trace << " " << location;
    EXPECT_EQ(book.data(), AnnsBook()) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.pending")), c.name) << trace;
    const std::string log = book.log();
    EXPECT_NE(log.find("\"Held-Entry\",\"" + Csv(c.reason) + "; entry "), std::string::npos)
        << trace << "\n" << log;
    EXPECT_EQ(log.find("New-Entry"), std::string::npos) << trace;
  }
}

// The page after the post says that the entry waits, and shows the book as
// it was: its count, its pages and its feed hold approved entries only.
TEST(ModerationHold, TheSignerIsToldAndNobodySeesTheEntry) {
  SignedBook book("[Family]\nModeration=all\n");
  const Response page = book.follow(book.post(EntryForm("Bob", "", "A secret until approved")));
  EXPECT_EQ(page.exitStatus, 0);
  EXPECT_NE(page.body.find("<p class=notice>Thank you for signing the guestbook: your entry will "
                           "appear once the administrator has approved it</p>"),
            std::string::npos)
      << page.body;
  EXPECT_NE(page.body.find("(3 entries)"), std::string::npos);
  EXPECT_EQ(page.body.find("A secret until approved"), std::string::npos);
  for (const char* query : {"book=Family", "book=Family&pos=first", "book=Family&feed"}) {
    EXPECT_EQ(book.box.get(query).body.find("A secret"), std::string::npos) << query;
  }
  EXPECT_EQ(vtest::IniValue(book.box.readFile("Vellumo.ini"), "Family", "RecordCount"), std::nullopt);
}

// A form sent twice makes one held entry, and the second answer says again
// that it waits.
TEST(ModerationHold, AFormSentTwiceIsHeldOnce) {
  SignedBook book("[Family]\nModeration=all\n");
  const vtest::Request post = vtest::FormPost(EntryForm("Bob", "", "Twice"));
  const std::string token = book.token(post);
  const Response first = book.box.run(vtest::WithToken(post, token));
  const Response second = book.box.run(vtest::WithToken(post, token));
  EXPECT_NE(vtest::LocationOf(first).find("&done=held"), std::string::npos);
  EXPECT_NE(vtest::LocationOf(second).find("&done=held"), std::string::npos);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.pending")), "Bob");
  EXPECT_NE(book.log().find("\"POST: Form Token Reused\",\"entry 0\""), std::string::npos);
}

// A book holds at most 500 entries back; the next post that would wait is
// refused and keeps its form.
TEST(ModerationHold, AFullListRefusesTheNextHeldEntry) {
  SignedBook book("[Family]\nModeration=all\n");
  std::string full;
  for (int n = 1; n <= 500; ++n) full += vtest::RecordOf(vtest::HeldEntry("Held " + std::to_string(n), "10.1.0.1"));
  book.box.writeFile("Family.pending", full);
  const Response out = book.post(EntryForm("Bob", "", "One too many"));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_NE(out.body.find("Too many entries are waiting for the administrator's approval"),
            std::string::npos);
  EXPECT_NE(out.body.find("One too many</textarea>"), std::string::npos);
  EXPECT_EQ(book.box.readFile("Family.pending"), full);
  EXPECT_EQ(book.data(), vtest::BookOf(3));
  EXPECT_NE(book.log().find("\"POST: Queue Full\""), std::string::npos);
}

// One sender may have HeldPerSender entries waiting (5 by default): the
// next one is refused and keeps its form, while others may still post and
// the administrators are not counted.
TEST(ModerationHold, ASenderHasItsShareOfTheList) {
  const struct {
    std::string settings;
    std::string address;
    bool taken;
  } cases[] = {
      {"", kVisitor, false},
      {"", "10.0.0.10", true},
      {"[Config]\nHeldPerSender=6\n", kVisitor, true},
      {"[Config]\nHeldPerSender=0\n", kVisitor, true},
      {"", "127.0.0.1", true},
      // A book that keeps networks: five of the /24 are within its budget of
      // eight times the share.
      {"[Family]\nShortAddresses=True\n", kVisitor, true},
  };
  for (const auto& c : cases) {
    SignedBook book("[Family]\nModeration=all\n" + c.settings);
    std::string held;
    for (int n = 1; n <= 5; ++n) {
      const std::string network = c.settings.find("Short") != std::string::npos ? "10.0.0.0/24" : kVisitor;
      held += vtest::RecordOf(vtest::HeldEntry("Held " + std::to_string(n), network));
    }
    book.box.writeFile("Family.pending", held);
    const Response out = book.post(EntryForm("Bob", "", "One more"), c.address);
    const std::string trace = c.settings + c.address;
    EXPECT_EQ(book.box.readFile("Family.pending").size(), (c.taken ? 6 : 5) * vtest::kRecordSize)
        << trace;
    if (!c.taken) {
      EXPECT_NE(out.body.find("Too many entries from your address are waiting for the "
                              "administrator's approval"),
                std::string::npos);
      EXPECT_NE(out.body.find("One more</textarea>"), std::string::npos);
      EXPECT_NE(book.log().find("\"POST: Queue Full For Sender\""), std::string::npos);
    }
  }
}

}  // namespace
