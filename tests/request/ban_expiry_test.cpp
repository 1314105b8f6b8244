// The program's own bans end after BanDays days: the refusals say for how
// long, the block-list refusal says until when, an ended ban lets the client
// in again and leaves the list with the next ban. Lines the administrator
// wrote, and those of the older form, never end.
#include <gtest/gtest.h>

#include <string>

#include "posting_fixture.h"

namespace {

using vtest::BlockLine;
using vtest::EntryForm;
using vtest::kDefaultNow;
using vtest::kVisitor;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

constexpr long long kDay = 86400;
constexpr const char* kBlocked = "is blocked from access to this page<p>";

// A view of the book by the visitor at a moment.
Response ViewAt(const SignedBook& book, long long now, const std::string& address = kVisitor) {
  Request view;
  view.query = "book=Family";
  view.remoteAddr = address;
  view.now = std::to_string(now);
  return book.box.run(view);
}

// The refusal's text after the block-list message; "(not blocked)" when the
// page is no block-list refusal.
std::string AfterBlockedMessage(const Response& out) {
  const std::size_t at = out.body.find(kBlocked);
  if (at == std::string::npos) return "(not blocked)";
  const std::size_t start = at + std::string(kBlocked).size();
  return out.body.substr(start, out.body.find("</div>", start) - start);
}

TEST(BanExpiry, RefusalsThatBlockSayForHowLong) {
  const struct {
    const char* settings;
    const char* length;
  } cases[] = {
      {"", " for 7 days"},
      {"BanDays=1\n", " for 1 day"},
      {"BanDays=30\n", " for 30 days"},
      {"BanDays=0\n", ""},
  };
  for (const auto& c : cases) {
    SignedBook book(std::string("[Config]\nSleepDelay=0\n") + c.settings);
    Response out = book.post(EntryForm("Jo", "", "cheap viagra"));
    EXPECT_NE(out.body.find(std::string("detected<p>Your IP address will be blocked") + c.length +
                            "</div>"),
              std::string::npos)
        << c.settings;
    SignedBook tagged(std::string("[Config]\n") + c.settings);
    out = tagged.post(EntryForm("Jo", "", "<b>hi</b>"));
    EXPECT_NE(out.body.find(std::string("was detected<p>Your IP address will be blocked") +
                            c.length + "</div>"),
              std::string::npos)
        << c.settings;
    EXPECT_EQ(tagged.blockList(), BlockLine(kVisitor, "HTML tag \"<b>\"")) << c.settings;
  }
}

TEST(BanExpiry, BanEndsAfterBanDays) {
  SignedBook book("[Config]\nSleepDelay=0\n");
  book.post(EntryForm("Jo", "", "cheap viagra"));
  ASSERT_EQ(book.blockList(), BlockLine(kVisitor, "keyword \"viagra\""));
  const std::string ends = "This block ends on Wednesday 8th June 2011 at 14:03";
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow)), ends);
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow + 7 * kDay - 1)), ends);
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow + 7 * kDay)), "(not blocked)");
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow, "10.0.0.8")), "(not blocked)");

  // BanDays 0: the same line never ends, and the page says nothing of an end.
  book.box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nBanDays=0\n"));
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow + 1000 * kDay)), "");
  // A shorter BanDays ends it earlier.
  book.box.writeFile("Vellumo.ini", vtest::Ini("[Config]\nBanDays=2\n"));
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow)),
            "This block ends on Friday 3rd June 2011 at 14:03");
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow + 2 * kDay)), "(not blocked)");
}

// The administrator's lines and those of the older form list for good, and
// a lasting line outweighs a ban that ends.
TEST(BanExpiry, OtherLinesNeverEnd) {
  const std::string programBan =
      std::string(kVisitor) + " ; Blocked on 01/06/2011 at 14:03:09 by Vellumo\r\n";
  for (const std::string& lasting :
       {std::string(kVisitor) + " ; Blocked on 01/06/2011 at 14:03:09\r\n",
        std::string(kVisitor) + "\r\n", std::string("10.0.0.*  # the whole network\r\n")}) {
    SignedBook book;
    book.box.writeFile("Vellumo-ipblock.txt", programBan + lasting);
    EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow)), "") << lasting;
    EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow + 1000 * kDay)), "") << lasting;
  }
}

// The next ban writes the list anew without the bans that have ended;
// everything else stays byte for byte.
TEST(BanExpiry, NextBanRemovesEndedBans) {
  const std::string ended =
      "10.7.7.7 ; Blocked on 20/05/2011 at 10:00:00 by Vellumo for keyword \"pills\"\r\n";
  const std::string inForce =
      "10.6.6.6 ; Blocked on 30/05/2011 at 10:00:00 by Vellumo for keyword \"pills\"\r\n";
  const std::string others =
      "# my list\r\n10.5.5.5 ; Blocked on 01/01/2001 at 10:00:00\r\n\t10.4.4.4 ; by hand\n";
  SignedBook book("[Config]\nSleepDelay=0\n");
  book.box.writeFile("Vellumo-ipblock.txt", others + ended + inForce + ended);
  EXPECT_EQ(AfterBlockedMessage(ViewAt(book, kDefaultNow, "10.7.7.7")), "(not blocked)");
  book.post(EntryForm("Jo", "", "cheap viagra"));
  EXPECT_EQ(book.blockList(), others + inForce + BlockLine(kVisitor, "keyword \"viagra\""));
}

}  // namespace
