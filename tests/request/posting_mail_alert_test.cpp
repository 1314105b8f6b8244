// A new entry runs the administrator's mail program: a stand-in here, which
// records the arguments it gets. A name full of shell syntax reaches it as
// plain words and starts nothing else; the page follows all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::kVisitor;
using vtest::LogLine;
using vtest::Response;
using vtest::SignedBook;

TEST(PostingMailAlert, HostileNameRunsNothingElse) {
  SignedBook book;
  const std::string mailer = book.box.path("mailer.sh");
  book.box.writeFile("mailer.sh",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                         book.box.path("args.txt") + "\"\n");
  std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
  book.box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nSMTPApplication=" + mailer +
                                               "\nSMTPCommand=-s \"$name\" $ip\n"
                                               "[Family]\nSMTPAlertLevel=2\n"));
  const std::string name = "a;touch p|$(touch q)`touch r`";  // 29 characters
  Response out = book.follow(book.post(EntryForm(name, "", "Hello")));

  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(book.box.readFile("args.txt"), "-s\natouch ptouch qtouch r\n10.0.0.9\n");
  for (const char* planted : {"p", "q", "r"}) EXPECT_FALSE(book.box.exists(planted)) << planted;
  // The name is stored as given; the page shows it.
  EXPECT_EQ(book.newest().substr(33, name.size()), name);
  EXPECT_NE(out.body.find("a;touch p|$(touch q)`touch r`"), std::string::npos);
  EXPECT_EQ(book.log(),
            vtest::NewEntryLine(kVisitor) +
                LogLine(kVisitor, "SMTP-Sent", mailer + " -s 'atouch ptouch qtouch r' 10.0.0.9"));
}

// The book's title is set on the setup page, by whoever may set up that
// book: it enters the command line as plain words too.
TEST(PostingMailAlert, TitleRunsNothingEither) {
  SignedBook book;
  const std::string mailer = book.box.path("mailer.sh");
  book.box.writeFile("mailer.sh",
                     "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" +
                         book.box.path("args.txt") + "\"\n");
  std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
  book.box.writeFile("Vellumo.ini",
                     vtest::Ini("[Config]\nSMTPApplication=" + mailer +
                                "\nSMTPCommand=-s $bookname\n"
                                "[Family]\nSMTPAlertLevel=2\nTitle=Family $(touch pwned) `touch p2`\n"));
  Response out = book.post(EntryForm("Ann", "", "Hello"));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_FALSE(book.box.exists("pwned"));
  EXPECT_FALSE(book.box.exists("p2"));
  EXPECT_EQ(book.box.readFile("args.txt"), "-s\nFamily\ntouch\npwned\ntouch\np2\n");
}

// "$link" leads to the new entry at the site's own address; without that
// address it stands for nothing, whatever host the poster's request named.
TEST(PostingMailAlert, TheEntrysLinkStartsWithTheSiteAddressAlone) {
  const struct {
    const char* siteAddress;
    const char* link;
  } cases[] = {
      {"https://guests.example.org/", "https://guests.example.org/cgi-bin/Vellumo?book=Family&pos=4"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SignedBook book;
    const std::string mailer = book.box.path("mailer.sh");
    book.box.writeFile("mailer.sh", "#!/bin/sh\ncat \"$1\" >> \"" + book.box.path("mails.txt") + "\"\n");
    std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    book.box.writeFile("alert.txt", "Entry: $link\n");
    book.box.writeFile("Vellumo.ini",
                       vtest::Ini(std::string("[Config]\nSiteAddress=") + c.siteAddress +
                                  "\nSMTPApplication=" + mailer + "\nSMTPCommand=$mailbody\nSMTPTemplate=" +
                                  book.box.path("alert.txt") + "\n[Family]\nSMTPAlertLevel=2\n"));
    vtest::Request post = vtest::FormPost(EntryForm("Ann", "", "Hello"));
    post.host = "evil.example";
    post.env = {{"SCRIPT_URI", "http://evil.example/cgi-bin/Vellumo"},
                {"SCRIPT_URL", "/cgi-bin/Vellumo"}};
    ASSERT_EQ(book.run(post).exitStatus, 0) << c.siteAddress;
    EXPECT_EQ(book.box.readFile("mails.txt"), "Entry: " + std::string(c.link) + "\r\n\r\n")
        << c.siteAddress;
  }
}

}  // namespace
