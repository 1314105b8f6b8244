// Erasing one person from a book: the confirmation page says what would go,
// from the book, its copies and its event log; the confirmed erasure takes
// exactly that, and the log keeps only a count.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::EntryNames;
using vtest::Response;
using vtest::StoredEntry;

StoredEntry Entry(int n, const std::string& email, const std::string& ip) {
  StoredEntry entry = vtest::NumberedEntry(n);
  entry.email = email;
  entry.ip = ip;
  return entry;
}

// Ann signed as 2 (by e-mail) and 4 (from her address); 5 is another
// visitor whose address begins like hers.
std::string AnnsBook(bool withFive = true) {
  std::string data = vtest::RecordOf(Entry(1, "", "10.0.0.1")) +
                     vtest::RecordOf(Entry(2, "Ann@Example.org", "10.0.0.2")) +
                     vtest::RecordOf(Entry(3, "bob@example.org", "10.0.0.3")) +
                     vtest::RecordOf(Entry(4, "", "10.0.0.9"));
  if (withFive) data += vtest::RecordOf(Entry(5, "", "10.0.0.91"));
  return data;
}

struct AnnsFiles : AdminBook {
  AnnsFiles() : AdminBook(0) {
    box.writeFile("Family.dat", AnnsBook());
    box.writeFile("Family.bak", AnnsBook(false));
    box.writeFile("Family.2011-05-31.bak", AnnsBook(false));
    box.writeFile("Family.torn", std::string("01/06/2011") + "14:03:09" + "10.0.0.9" +
                                     std::string(7, '\0') + "Visitor 4");
    box.writeFile("Family.old-format-20110101-000000.bak", "01/01/2011 nobody@example.org");
    box.writeFile("Family.csv",
                  vtest::LogLine("10.0.0.9", "New-Entry", "TestAgent/1.0") +
                      vtest::LogLine("10.0.0.91", "New-Entry", "TestAgent/1.0") +
                      vtest::LogLine("10.0.0.3", "POST: Blocked", "ann@example.org"));
    // The log's previous file, moved aside when the log grew past its limit.
    box.writeFile("Family.csv.1",
                  vtest::LogLine("10.0.0.9", "POST: Rate Limit", "TestAgent/1.0") +
                      vtest::LogLine("10.0.0.91", "IP-Banned", "TestAgent/1.0") +
                      vtest::LogLine("10.0.0.1", "POST: Blocked", "ann@example.org"));
  }
  Response ask(const std::string& who, const std::string& address = "127.0.0.1") const {
    const std::string token = vtest::TokenOfForm(get("admin").body, "&erase");
    return postSigned("admin&erase", {{"who", who}}, token, address);
  }
  Response erase(const std::string& who) const {
    const Response page = ask(who);
    return postSigned("admin&erase&confirm=yes", {{"who", who}}, vtest::TokenOn(page.body));
  }
};

TEST(AdminErasure, TheConfirmationSaysWhatWouldGoAndChangesNothing) {
  AnnsFiles book;
  book.get("admin");  // the administration page the form is on
  const std::vector<std::string> files = book.box.files();
  const Response page = book.ask(" 10.0.0.9 ");
  EXPECT_EQ(page.exitStatus, 0);
  for (const char* said :
       {"Click to confirm erasure of everything \"10.0.0.9\" left in \"Family\"",
        "<p>1 entry in the book<p>Written on", "by Visitor 4", "Family.bak: 1 entry",
        "Family.2011-05-31.bak: 1 entry", "Family.torn: the file is removed",
        "<p>1 line of the event log Family.csv: the address becomes (erased)"
        "<p>1 line of the event log Family.csv.1: the address becomes (erased)",
        "name=\"who\" value=\"10.0.0.9\""}) {
    EXPECT_NE(page.body.find(said), std::string::npos) << said << "\n" << page.body;
  }
  EXPECT_EQ(page.body.find("old-format"), std::string::npos);
  EXPECT_EQ(book.box.files(), files);
  EXPECT_EQ(book.box.readFile("Family.dat"), AnnsBook());
}

TEST(AdminErasure, ReachesTheBookItsCopiesAndItsLog) {
  struct Case {
    const char* who;
    const char* left;       // the book's entries afterwards
    const char* copyLeft;   // the daily copy's entries afterwards
    bool tornRemoved;
    const char* logSays;    // the log's line that named the person, afterwards
    const char* previousLogSays;  // and the line of the log's previous file
  };
  const Case cases[] = {
      {"10.0.0.9", "Visitor 1,Visitor 2,Visitor 3,Visitor 5", "Visitor 1,Visitor 2,Visitor 3",
       true, "\"(erased)\",\"New-Entry\"", "\"(erased)\",\"POST: Rate Limit\""},
      {"ann@EXAMPLE.org", "Visitor 1,Visitor 3,Visitor 4,Visitor 5",
       "Visitor 1,Visitor 3,Visitor 4", false, "\"POST: Blocked\",\"(erased)\"",
       "\"10.0.0.1\",\"POST: Blocked\",\"(erased)\""},
  };
  for (const Case& c : cases) {
    AnnsFiles book;
    const Response done = book.erase(c.who);
    EXPECT_EQ(vtest::LocationOf(done), "/cgi-bin/Vellumo?book=Family&admin&done=erased") << c.who;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), c.left) << c.who;
    // The erasure's own compaction kept the book as it stood before: without
    // the person too.
    EXPECT_EQ(EntryNames(book.box.readFile("Family.bak")), c.left) << c.who;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.2011-05-31.bak")), c.copyLeft) << c.who;
    EXPECT_EQ(book.box.exists("Family.torn"), !c.tornRemoved) << c.who;
    EXPECT_TRUE(book.box.exists("Family.old-format-20110101-000000.bak")) << c.who;
    const std::string log = book.box.readFile("Family.csv");
    EXPECT_NE(log.find(c.logSays), std::string::npos) << c.who << "\n" << log;
    EXPECT_NE(log.find("\"10.0.0.91\""), std::string::npos) << c.who;
    const std::string previousLog = book.box.readFile("Family.csv.1");
    EXPECT_NE(previousLog.find(c.previousLogSays), std::string::npos) << c.who << "\n" << previousLog;
    EXPECT_NE(previousLog.find("\"10.0.0.91\""), std::string::npos) << c.who;
    EXPECT_NE(log.find("\"127.0.0.1\",\"Address-Erased\",\"1 entry\""), std::string::npos)
        << c.who;
    const std::string ini = book.ini();
    // An erasure writes no count into the settings.
    EXPECT_EQ(vtest::IniValue(ini, "Family", "RecordCount"), std::nullopt) << c.who;
    // Nothing the erasure made on its way holds the person's entries.
    for (const std::string& name : book.box.files()) {
      if (name == "Family.dat" || name.rfind("Family", 0) != 0 || name.rfind("Family.csv", 0) == 0) {
        continue;
      }
      EXPECT_EQ(book.box.readFile(name).find(c.who[0] == '1' ? "Visitor 4" : "Visitor 2"),
                std::string::npos)
          << c.who << " " << name;
    }
  }
}

// A visitor's post as a browser sends it: the page first, the form ten
// seconds later.
void SignAs(const AnnsFiles& book, const std::string& address) {
  vtest::Request view;
  view.query = "book=Family";
  view.remoteAddr = address;
  view.now = std::to_string(vtest::kDefaultNow - 10);
  const std::string token = vtest::TokenOn(book.box.run(view).body);
  vtest::Request post;
  post.method = "POST";
  post.query = "book=Family";
  post.remoteAddr = address;
  post.contentType = vtest::MultipartType();
  post.body = vtest::MultipartBody({{"token", token}, {"name", "Jo"}, {"message", "Hello"}});
  ASSERT_TRUE(book.box.run(post).hasHeader("Status: 303 See Other")) << address;
}

// The lines of the post ledger's sender files: each names one sender,
// whose address only the site's secret can tell.
int SenderLines(const AnnsFiles& book) {
  int lines = 0;
  for (const std::string& name : book.box.files()) {
    if (name.rfind("Vellumo-posts/s", 0) != 0) continue;
    const std::string text = book.box.readFile(name);
    lines += static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  return lines;
}

// The mail alerts' body files waiting in the temporary folder go when they
// name the person, and so do the person's lines of the post ledger.
TEST(AdminErasure, ReachesTheMailBodiesAndThePostLedger) {
  AnnsFiles book;
  book.box.writeFile("Vellumo-20110601-140309-111111.tmp", "New entry from 10.0.0.9\r\n");
  book.box.writeFile("Vellumo-20110601-140309-222222.tmp", "New entry from 10.0.0.91\r\n");
  book.box.writeFile("VELLUMO-20110601-140309-333333.TMP", "From: 10.0.0.9 (Ann)\r\n");
  book.box.writeFile("notes-10.0.0.9.tmp", "not a mail body\r\n");
  SignAs(book, "10.0.0.9");
  SignAs(book, "10.0.0.91");
  ASSERT_EQ(SenderLines(book), 2);

  const Response page = book.ask("10.0.0.9");
  for (const char* said : {"<p>2 mail alert bodies waiting for the mail program: removed",
                           "<p>1 line of the post ledger"}) {
    EXPECT_NE(page.body.find(said), std::string::npos) << said << "\n" << page.body;
  }
  book.erase("10.0.0.9");
  EXPECT_FALSE(book.box.exists("Vellumo-20110601-140309-111111.tmp"));
  EXPECT_TRUE(book.box.exists("Vellumo-20110601-140309-222222.tmp"));
  EXPECT_FALSE(book.box.exists("VELLUMO-20110601-140309-333333.TMP"));
  EXPECT_TRUE(book.box.exists("notes-10.0.0.9.tmp"));
  EXPECT_EQ(SenderLines(book), 1);
  // Erasing by e-mail address leaves the ledger, which holds none.
  book.erase("ann@example.org");
  EXPECT_EQ(SenderLines(book), 1);
}

TEST(AdminErasure, RefusedOrNothingToDo) {
  AnnsFiles book;
  const std::string token = vtest::TokenOfForm(book.get("admin").body, "&erase");
  struct Case {
    const char* what;
    Response out;
    const char* header;
  };
  const Case cases[] = {
      {"not an address", book.ask("10.0.0"), "Status: 400 Bad Request"},
      {"nobody", book.ask("carl@example.org"), "Location: /cgi-bin/Vellumo?book=Family&admin&done=noneerased"},
      {"another client", book.ask("10.0.0.9", "10.0.0.3"), "Status: 403 Forbidden"},
      {"no token", book.postAs("admin&erase&confirm=yes", {{"who", "10.0.0.9"}}),
       "Status: 403 Forbidden"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.out.hasHeader(c.header)) << c.what << "\n" << c.out.output;
  }
  EXPECT_EQ(book.box.readFile("Family.dat"), AnnsBook());
  EXPECT_TRUE(book.box.exists("Family.torn"));
}

}  // namespace
