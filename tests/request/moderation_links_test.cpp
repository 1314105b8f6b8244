// The links in the mail alert of a held entry: opening one shows the entry
// and a button, and changes nothing; the button's POST decides once, from
// any address, under the administration's cross-site rules. A link that was
// altered, is more than 7 days old or was used already decides nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "moderation_fixture.h"
#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::EntryNames;
using vtest::LocationOf;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

// Far from the administrator: AdminFilter is 127.0.0.1.
constexpr const char* kPhone = "10.0.0.50";

// A book that holds every entry and mails each held one through a stand-in
// mail program, which keeps the bodies it is given in mails.txt. The site's
// address is the requests' own host unless more settings say otherwise.
struct MailedBook : SignedBook {
  explicit MailedBook(const std::string& templateText = "$action from $name\nList: $link\n",
                      const std::string& more = "SiteAddress=http://localhost\n")
      : SignedBook("") {
    const std::string mailer = box.path("mailer.sh");
    box.writeFile("mailer.sh", "#!/bin/sh\ncat \"$1\" >> \"" + box.path("mails.txt") + "\"\n");
    std::filesystem::permissions(mailer, std::filesystem::perms::owner_all);
    box.writeFile("held.txt", templateText);
    box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nSMTPApplication=" + mailer +
                                            "\nSMTPCommand=$mailbody\nSMTPTemplate=" +
                                            box.path("held.txt") + "\n" + more +
                                            "[Family]\nModeration=all\nHeldAlertLevel=2\n"));
  }
  std::string mails() const { return box.readFile("mails.txt"); }
  // The link of the mail's line that begins with the label ("Approve: ").
  std::string link(const std::string& label) const {
    const std::string text = mails();
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return "";
    const std::size_t start = at + label.size();
    return text.substr(start, text.find("\r\n", start) - start);
  }
  // The query of a link (after its '?').
  std::string query(const std::string& label) const {
    const std::string whole = link(label);
    return whole.substr(whole.find('?') + 1);
  }
  Response open(const std::string& query, const std::string& address = kPhone,
                long long now = vtest::kDefaultNow) const {
    Request r;
    r.query = query;
    r.remoteAddr = address;
    r.now = std::to_string(now);
    return box.run(r);
  }
  // The page's button pressed, as the browser sends its form.
  Response press(const std::string& query, const std::string& address = kPhone,
                 const std::string& origin = vtest::kOwnOrigin) const {
    const std::string token = vtest::TokenOn(open(query, address).body);
    return pressWith(query, token, address, origin);
  }
  Response pressWith(const std::string& query, const std::string& token,
                     const std::string& address = kPhone,
                     const std::string& origin = vtest::kOwnOrigin) const {
    Request r = vtest::FormPost({{"token", token}}, address, query);
    r.env["HTTP_ORIGIN"] = origin;
    return box.run(r);
  }
  std::string pending() const { return box.readFile("Family.pending"); }
};

TEST(ModerationLinks, TheHeldEntrysMailCarriesBothLinks) {
  MailedBook book;
  book.post(EntryForm("Bob", "", "Hello"));
  const std::string mails = book.mails();
  EXPECT_EQ(mails.find("Held-Entry from Bob\r\nList: http://localhost/cgi-bin/Vellumo?book=Family&admin&queue\r\n"
                       "\r\nApprove: http://localhost/cgi-bin/Vellumo?book=Family&admin&decide=approve&entry="),
            0u)
      << mails;
  EXPECT_EQ(book.query("Approve: ").find("book=Family&admin&decide=approve&entry="), 0u);
  EXPECT_EQ(book.query("Reject: ").find("book=Family&admin&decide=reject&entry="), 0u);
  EXPECT_NE(book.log().find("\"SMTP-Sent\""), std::string::npos);

  // A template with places for them gets them there, and the site's own
  // address, when the settings name it, starts them.
  MailedBook placed("Yes: $approve\nNo: $reject\n", "SiteAddress=https://guests.example.org/\n");
  placed.post(EntryForm("Bob", "", "Hello"));
  EXPECT_EQ(placed.link("Yes: ").find("https://guests.example.org/cgi-bin/Vellumo?book=Family&admin&decide=approve"),
            0u)
      << placed.mails();
  EXPECT_EQ(placed.mails().find("Approve: "), std::string::npos);
  EXPECT_EQ(placed.link("No: ").find("https://guests.example.org/cgi-bin/Vellumo?book=Family&admin&decide=reject"),
            0u);
}

// A mail is opened later and elsewhere: its links never take the host that
// a poster's request named. Without the site's address, the mail says so in
// place of the links.
TEST(ModerationLinks, WithoutTheSiteAddressTheMailCarriesNoLinks) {
  MailedBook book("$action from $name\nList: $link\nYes: $approve\n", "");
  vtest::Request post = vtest::FormPost(EntryForm("Bob", "", "Hello"));
  post.host = "evil.example";
  post.env["SERVER_NAME"] = "evil.example";
  ASSERT_EQ(book.run(post).exitStatus, 0);
  EXPECT_EQ(book.mails(),
            "Held-Entry from Bob\r\nList: \r\nYes: \r\n\r\n"
            "This mail carries no links to approve or reject the entry: links in mail need the "
            "SiteAddress setting, the site's own address (such as https://guests.example.org) in "
            "the [Config] section of Vellumo.ini. Decide on the entry in the list of held entries "
            "of the administration page.\r\n");
  EXPECT_NE(book.pending(), "");
}

// Following the link, as a mail scanner does, changes nothing; the button
// approves, from an address outside AdminFilter; the link then only says
// what it did.
TEST(ModerationLinks, OpeningChangesNothingAndTheButtonDecidesOnce) {
  MailedBook book;
  book.post(EntryForm("Bob", "", "Hello from Bob"));
  const std::string approve = book.query("Approve: ");
  const std::string reject = book.query("Reject: ");
  const std::string held = book.pending();
  for (int i = 0; i < 2; ++i) {
    const Response page = book.open(approve);
    EXPECT_EQ(page.exitStatus, 0);
    EXPECT_NE(page.body.find("Click the button below to approve this entry"), std::string::npos);
    EXPECT_NE(page.body.find("Hello from Bob"), std::string::npos);
    EXPECT_NE(page.body.find("<input type=\"submit\" value=\"Approve this entry\">"), std::string::npos);
  }
  EXPECT_EQ(book.pending(), held);
  EXPECT_EQ(book.data(), vtest::BookOf(3));

  // A second page of the link, loaded before the first one's button is
  // pressed: its form is as good as the first's.
  const std::string earlier = vtest::TokenOn(book.open(approve).body);
  const Response done = book.press(approve);
  EXPECT_EQ(done.exitStatus, 0);
  EXPECT_EQ(LocationOf(done), "/cgi-bin/Vellumo?" + approve + "&done=approved");
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Visitor 2,Visitor 3,Bob");
  EXPECT_EQ(book.pending(), "");
  EXPECT_NE(book.log().find(LogLine(kPhone, "Held-Approved", "entry 4 by link")), std::string::npos);
  EXPECT_NE(book.box.readFile("Vellumo-links.txt").find(" approve Family "), std::string::npos);

  const Response after = book.follow(done, kPhone);
  EXPECT_NE(after.body.find("Entry approved: it is in the book now"), std::string::npos);
  EXPECT_NE(after.body.find("This link was used on Wednesday 1st June 2011 at 14:03: the entry was "
                            "approved. It does nothing more."),
            std::string::npos)
      << after.body;
  EXPECT_EQ(after.body.find("value=\"Approve this entry\""), std::string::npos);
  // The same link's button again, on the page loaded before: nothing more.
  const Response again = book.pressWith(approve, earlier);
  EXPECT_EQ(again.exitStatus, 0);
  EXPECT_NE(again.body.find("This link was used on"), std::string::npos);
  // The other link of the mail finds the entry decided.
  EXPECT_NE(book.open(reject).body.find("This entry is waiting for approval no longer"),
            std::string::npos);
  const Response late = book.pressWith(reject, earlier);
  EXPECT_NE(late.body.find("This entry is waiting for approval no longer"), std::string::npos);
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Visitor 2,Visitor 3,Bob");
}

TEST(ModerationLinks, TheRejectLinkRejects) {
  MailedBook book;
  book.post(EntryForm("Bob", "", "Buy now"));
  const Response done = book.press(book.query("Reject: "));
  EXPECT_EQ(LocationOf(done), "/cgi-bin/Vellumo?" + book.query("Reject: ") + "&done=rejected");
  EXPECT_EQ(book.pending(), "");
  EXPECT_EQ(book.data(), vtest::BookOf(3));
}

// Changing any part of a link makes it worthless: the token is signed for
// its decision, book and entry.
TEST(ModerationLinks, AlteredAndExpiredLinksAreRefused) {
  MailedBook book;
  book.post(EntryForm("Bob", "", "Hello"));
  const std::string approve = book.query("Approve: ");
  const std::string reject = book.query("Reject: ");
  const std::string token = approve.substr(approve.find("&link=") + 6);
  std::string otherSignature = approve;
  char& last = otherSignature.back();
  last = last == 'A' ? 'B' : 'A';
  std::string otherEntry = approve;
  const std::size_t entry = otherEntry.find("&entry=") + 7;
  otherEntry[entry] = otherEntry[entry] == 'A' ? 'B' : 'A';
  const std::vector<std::string> forged = {
      otherSignature,
      otherEntry,
      reject.substr(0, reject.find("&link=")) + "&link=" + token,  // approve's token, to reject
      approve.substr(0, approve.find("&link=")),
  };
  // The button's form of the genuine link, sent to the altered one.
  const std::string genuine = vtest::TokenOn(book.open(approve).body);
  for (const std::string& query : forged) {
    for (bool post : {false, true}) {
      const Response out = post ? book.pressWith(query, genuine) : book.open(query);
      EXPECT_EQ(out.exitStatus, 1) << query;
      EXPECT_TRUE(out.hasHeader("Status: 403 Forbidden")) << query;
      EXPECT_NE(out.body.find("This link was not made by this guestbook"), std::string::npos)
          << query << out.body;
    }
  }
  EXPECT_NE(book.log().find(LogLine(kPhone, "Link-Forged", "TestAgent/1.0")), std::string::npos);

  // Seven days after the mail it still works; a day later it has expired.
  EXPECT_NE(book.open(approve, kPhone, vtest::kDefaultNow + 7 * 86400).body.find("Approve this entry"),
            std::string::npos);
  const Response expired = book.open(approve, kPhone, vtest::kDefaultNow + 8 * 86400);
  EXPECT_EQ(expired.exitStatus, 0);
  EXPECT_NE(expired.body.find("This link has expired"), std::string::npos);
  EXPECT_NE(book.log().find("\"Link-Expired\""), std::string::npos);
  EXPECT_NE(book.pending(), "");
}

// The button's post is a change of the administrator's: the page's own
// form token and this site's origin, or nothing happens.
TEST(ModerationLinks, TheButtonFollowsTheCrossSiteRules) {
  MailedBook book;
  book.post(EntryForm("Bob", "", "Hello"));
  const std::string approve = book.query("Approve: ");
  const Response foreign = book.press(approve, kPhone, "https://elsewhere.example");
  EXPECT_EQ(foreign.exitStatus, 1);
  EXPECT_NE(foreign.body.find("not made from this guestbook's own pages"), std::string::npos);
  const Response unsigned_ = book.pressWith(approve, "");
  EXPECT_EQ(unsigned_.exitStatus, 1);
  EXPECT_NE(book.pending(), "");
  EXPECT_EQ(book.data(), vtest::BookOf(3));
}

}  // namespace
