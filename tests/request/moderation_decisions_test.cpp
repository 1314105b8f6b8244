// The administrator's list of held entries: approving moves an entry into
// the book with its own date and time, rejecting drops it, rejecting and
// blocking also bans its address, and the bulk buttons do the same for the
// ticked entries; every entry of an address goes after a confirmation.
// Each change is a signed POST answered with 303 and a notice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "moderation_fixture.h"

namespace {

using vtest::EntryNames;
using vtest::HeldBook;
using vtest::HeldEntry;
using vtest::LocationOf;
using vtest::LogLine;
using vtest::Response;

constexpr const char* kAdmin = "127.0.0.1";

std::string Tail(const std::string& bytes, std::size_t records) {
  return bytes.substr(bytes.size() - records * vtest::kRecordSize);
}

TEST(ModerationList, ShowsTheHeldEntriesNewestFirstAndTheMenuCountsThem) {
  HeldBook book(2, {HeldEntry("Ann", "10.0.0.7"), HeldEntry("Bob <b>", "10.0.0.8")});
  const Response list = book.queue();
  EXPECT_EQ(list.exitStatus, 0);
  const std::size_t bob = list.body.find("Bob &lt;b&gt;");
  const std::size_t ann = list.body.find(">Ann<");
  EXPECT_NE(bob, std::string::npos);
  EXPECT_LT(bob, ann);
  EXPECT_NE(list.body.find("Held entries of Family - Vellumo Guestbook - 2 waiting"),
            std::string::npos);
  EXPECT_EQ(book.identities().size(), 2u);
  EXPECT_NE(book.get("admin").body.find("?book=Family&admin&queue\">Held entries (2)</a>"),
            std::string::npos);
  // A book that does not moderate and holds nothing names no list.
  vtest::AdminBook plain(2);
  EXPECT_EQ(plain.get("admin").body.find("Held entries"), std::string::npos);
  // The list is the administrator's.
  const Response visitor = book.queue("10.0.0.7");
  EXPECT_EQ(visitor.exitStatus, 1);
  EXPECT_NE(book.log().find(LogLine("10.0.0.7", "Moderate-Denied", "TestAgent/1.0")),
            std::string::npos);
}

TEST(ModerationList, ApprovingMovesTheEntryIntoTheBookAsWritten) {
  const vtest::StoredEntry ann = HeldEntry("Ann", "10.0.0.7", "28/05/2011");
  HeldBook book(2, {ann, HeldEntry("Bob", "10.0.0.8")});
  const std::vector<std::string> ids = book.identities();
  const Response out = book.press("approve", ids[1]);  // Ann: the older one
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_TRUE(LocationOf(out).find("?book=Family&admin&queue&done=approved") != std::string::npos)
      << LocationOf(out);
  EXPECT_EQ(Tail(book.data(), 1), vtest::RecordOf(ann));  // date, time, address as written
  EXPECT_EQ(EntryNames(book.pending()), "Bob");
  // An approval writes no count into the settings.
  EXPECT_EQ(vtest::IniValue(book.ini(), "Family", "RecordCount"), std::nullopt);
  EXPECT_NE(book.log().find(LogLine(kAdmin, "Held-Approved", "entry 3")), std::string::npos);
  const Response page = book.follow(out);
  EXPECT_NE(page.body.find("Entry approved: it is in the book now"), std::string::npos);
  EXPECT_NE(book.box.get("book=Family").body.find("Ann would like to sign."), std::string::npos);
  // The same button again finds the entry decided.
  EXPECT_NE(LocationOf(book.press("approve", ids[1])).find("&done=decided"), std::string::npos);
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Visitor 2,Ann");
}

TEST(ModerationList, RejectingDropsTheEntryAndBlockingBansItsAddress) {
  HeldBook book(2, {HeldEntry("Ann", "10.0.0.7"), HeldEntry("Bob", "10.0.0.8")},
                "[Config]\nBanDays=7\n");
  const std::vector<std::string> ids = book.identities();
  EXPECT_NE(LocationOf(book.press("reject", ids[1])).find("&done=rejected"), std::string::npos);
  EXPECT_EQ(EntryNames(book.pending()), "Bob");
  EXPECT_NE(book.log().find(LogLine(kAdmin, "Held-Rejected", "entry " + ids[1])), std::string::npos);

  EXPECT_NE(LocationOf(book.press("block", ids[0])).find("&done=blocked"), std::string::npos);
  EXPECT_EQ(book.pending(), "");
  EXPECT_EQ(book.data(), vtest::BookOf(2));
  EXPECT_EQ(book.box.readFile("Vellumo-ipblock.txt"),
            "10.0.0.8 ; Blocked on 01/06/2011 at 14:03:09 by Vellumo for rejected entry \"" +
                ids[0] + "\"\r\n");
  EXPECT_NE(book.log().find(LogLine(kAdmin, "Held-Blocked", "10.0.0.8")), std::string::npos);
  // The ban ends as a spam ban does.
  vtest::Request later;
  later.query = "book=Family";
  later.remoteAddr = "10.0.0.8";
  EXPECT_NE(book.box.run(later).body.find("is blocked from access"), std::string::npos);
  later.now = std::to_string(vtest::kDefaultNow + 8 * 86400);
  EXPECT_EQ(book.box.run(later).body.find("is blocked from access"), std::string::npos);
}

TEST(ModerationList, BulkButtonsDecideTheTickedEntries) {
  HeldBook book(1, {HeldEntry("Ann", "10.0.0.7"), HeldEntry("Bob", "10.0.0.8"),
                    HeldEntry("Cy", "10.0.0.9"), HeldEntry("Dee", "10.0.0.10")});
  const std::vector<std::string> ids = book.identities();  // Dee, Cy, Bob, Ann
  // Nothing ticked: nothing changes.
  EXPECT_NE(LocationOf(book.post("admin&queue", {{"bulk", "approve"}})).find("&done=noneheld"),
            std::string::npos);
  // Ticked newest first; they go into the book in the order they were held.
  Response out = book.post("admin&queue", {{"e1", ids[0]}, {"e2", ids[3]}, {"bulk", "approve"}});
  EXPECT_NE(LocationOf(out).find("&done=approvedall"), std::string::npos);
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Ann,Dee");
  EXPECT_EQ(EntryNames(book.pending()), "Bob,Cy");

  out = book.post("admin&queue", {{"e1", ids[1]}, {"e2", ids[2]}, {"bulk", "reject"}});
  EXPECT_NE(LocationOf(out).find("&done=rejectedall"), std::string::npos);
  EXPECT_EQ(book.pending(), "");
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1,Ann,Dee");
}

// Every entry of the address goes, in the book and among the held ones,
// once the confirmation page has said how many.
TEST(ModerationList, DeletingEveryEntryOfAnAddress) {
  HeldBook book(0, {HeldEntry("Spam 1", "10.0.0.66"), HeldEntry("Ann", "10.0.0.7"),
                    HeldEntry("Spam 2", "10.0.0.66")});
  vtest::StoredEntry old = vtest::NumberedEntry(1);
  vtest::StoredEntry spam = vtest::NumberedEntry(2);
  spam.ip = "10.0.0.66";
  book.box.writeFile("Family.dat", vtest::RecordOf(old) + vtest::RecordOf(spam));
  const std::string id = book.identities()[0];  // Spam 2
  const Response ask = book.press("purge", id);
  EXPECT_NE(ask.body.find("Click to confirm deletion of every entry from 10.0.0.66 in \"Family\"\n"
                          "<p>1 entry in the book and 2 entries held"),
            std::string::npos)
      << ask.body;
  EXPECT_EQ(EntryNames(book.pending()), "Spam 1,Ann,Spam 2");
  const Response done = book.postSigned(vtest::FormAction(ask.body).substr(12), {{"purge", id}},
                                        vtest::TokenOn(ask.body));
  EXPECT_NE(LocationOf(done).find("&done=purged"), std::string::npos) << done.output;
  EXPECT_EQ(EntryNames(book.pending()), "Ann");
  EXPECT_EQ(EntryNames(book.data()), "Visitor 1");
  EXPECT_NE(book.log().find(LogLine(kAdmin, "Address-Purged", "1 entry in the book, 2 entries held")),
            std::string::npos);
}

// The changes are the administrator's own forms: a post without the list's
// token changes nothing, and neither does a GET that names a button.
TEST(ModerationList, OnlyTheListsOwnFormDecides) {
  HeldBook book(1, {HeldEntry("Ann", "10.0.0.7")});
  const std::string id = book.identities()[0];
  const Response unsigned_ = book.postAs("admin&queue", {{"approve", id}}, kAdmin,
                                         {{"HTTP_ORIGIN", std::string(vtest::kOwnOrigin)}});
  EXPECT_EQ(unsigned_.exitStatus, 1);
  EXPECT_EQ(book.get("admin&queue&approve=" + id).exitStatus, 0);
  EXPECT_EQ(EntryNames(book.pending()), "Ann");
  EXPECT_EQ(book.data(), vtest::BookOf(1));
}

// Entries that waited longer than HeldDays are dropped when the list (or the
// administration page, or the next held entry) comes along.
TEST(ModerationList, EntriesHeldTooLongAreDropped) {
  HeldBook book(1, {HeldEntry("Old", "10.0.0.7", "01/05/2011"), HeldEntry("Recent", "10.0.0.8", "25/05/2011")});
  EXPECT_EQ(book.identities().size(), 1u);
  EXPECT_EQ(EntryNames(book.pending()), "Recent");
  EXPECT_NE(book.log().find(LogLine(kAdmin, "Held-Expired", "1 entry held longer than 30 days")),
            std::string::npos);
  HeldBook shorter(1, {HeldEntry("Recent", "10.0.0.8", "25/05/2011")}, "HeldDays=5\n");
  EXPECT_NE(shorter.get("admin").body.find("Held entries (0)"), std::string::npos);
  EXPECT_EQ(shorter.pending(), "");
}

TEST(ModerationSetup, SavesTheModerationSettingsAndEditsTheHoldList) {
  vtest::AdminBook book(1);
  Response out = book.post("admin&setup", {{"mo", "Rules"}, {"ha", "2"}, {"hd", "10"}});
  EXPECT_EQ(out.exitStatus, 0);
  std::string ini = book.ini();
  EXPECT_EQ(vtest::IniValue(ini, "Family", "Moderation"), "rules");
  EXPECT_EQ(vtest::IniValue(ini, "Family", "HeldAlertLevel"), "2");
  EXPECT_EQ(vtest::IniValue(ini, "Family", "HeldDays"), "10");
  const std::string setup = book.get("admin&setup").body;
  EXPECT_NE(setup.find("<option value=\"rules\" selected=\"selected\">"), std::string::npos);
  // Back to the defaults: their keys go.
  book.post("admin&setup", {{"mo", "off"}, {"ha", "0"}, {"hd", "30"}});
  ini = book.ini();
  for (const char* key : {"Moderation", "HeldAlertLevel", "HeldDays"}) {
    EXPECT_EQ(vtest::IniValue(ini, "Family", key), std::nullopt) << key;
  }
  // A word the form does not offer saves nothing.
  const Response refused = book.post("admin&setup", {{"mo", "sometimes"}, {"hd", "0"}});
  EXPECT_NE(refused.body.find("Moderation must be off, all or rules"), std::string::npos);
  EXPECT_NE(refused.body.find("Days Held must be a whole number from 1 to 3650"), std::string::npos);
  EXPECT_EQ(book.ini(), ini);

  // The hold list has its own editor, guarded like the keyword list's.
  EXPECT_NE(book.get("admin&holdwords").body.find("Edit Hold Words"), std::string::npos);
  out = book.post("admin&holdwords", {{"text", "casino\r\nloan\r\n"}});
  EXPECT_NE(LocationOf(out).find("&done=holdwords"), std::string::npos);
  EXPECT_EQ(book.box.readFile("Vellumo-holdwords.txt"), "casino\r\nloan\r\n");
  EXPECT_EQ(book.get("admin&holdwords", "10.0.0.7").exitStatus, 1);
  EXPECT_NE(book.box.readFile("Family.csv").find(LogLine("10.0.0.7", "HoldWords-Edit-Denied", "TestAgent/1.0")),
            std::string::npos);
}

// An erasure reaches the held entries too, and its confirmation counts them.
TEST(ModerationErasure, TheHeldEntriesOfThePersonGoToo) {
  HeldBook book(2, {HeldEntry("Ann", "10.0.0.7"), HeldEntry("Bob", "10.0.0.8")});
  const std::string token = vtest::TokenOfForm(book.get("admin").body, "&erase");
  const Response ask = book.postSigned("admin&erase", {{"who", "10.0.0.7"}}, token);
  EXPECT_NE(ask.body.find("<p>1 entry waiting for approval"), std::string::npos) << ask.body;
  EXPECT_EQ(EntryNames(book.pending()), "Ann,Bob");
  const Response done =
      book.postSigned("admin&erase&confirm=yes", {{"who", "10.0.0.7"}}, vtest::TokenOn(ask.body));
  EXPECT_NE(LocationOf(done).find("&done=erased"), std::string::npos);
  EXPECT_EQ(EntryNames(book.pending()), "Bob");
}

}  // namespace
