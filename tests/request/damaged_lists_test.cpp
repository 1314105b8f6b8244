// Lists holding a line that runs on without an end (a list saved with lone
// CRs for line ends): the request puts the damage on record and goes on,
// reading the lines after it.
#include <gtest/gtest.h>

#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::kTestAgent;
using vtest::kVisitor;
using vtest::LogLine;
using vtest::SignedBook;

const std::string kRunaway = "10.8.8.8 " + std::string(300000, 'x') + "\r\n";

TEST(DamagedLists, BlockListIsReadPastTheDamage) {
  const struct {
    const char* address;
    bool banned;
  } cases[] = {{"10.0.0.9", false}, {"10.5.5.5", true}, {"10.8.8.8", false}};
  for (const auto& c : cases) {
    SignedBook book;
    book.box.writeFile("Vellumo-ipblock.txt", kRunaway + "10.5.5.5\r\n");
    vtest::Request view;
    view.query = "book=Family";
    view.remoteAddr = c.address;
    vtest::Response out = book.box.run(view);
    EXPECT_EQ(out.exitStatus, 0) << c.address;
    EXPECT_EQ(out.body.find("is blocked from access") != std::string::npos, c.banned) << c.address;
    EXPECT_EQ(out.output.find("Fatal"), std::string::npos) << c.address;
    std::string log = LogLine(c.address, "List-Damaged", book.box.path("Vellumo-ipblock.txt"));
    if (c.banned) log += LogLine(c.address, "IP-Banned", kTestAgent);
    EXPECT_EQ(book.log(), log) << c.address;
  }
}

// Both lists damaged: each is put on record once, and the post is judged by
// the keywords after the damage.
TEST(DamagedLists, PostGoesOnWithEachDamageOnRecordOnce) {
  for (const char* message : {"Hello", "cheap pills"}) {
    SignedBook book("[Config]\nSleepDelay=0\n");
    // The page was loaded before the lists were damaged.
    const vtest::Request post = vtest::FormPost(EntryForm("Jo", "", message));
    const std::string token = book.token(post);
    book.box.writeFile("Vellumo-ipblock.txt", kRunaway);
    book.box.writeFile("Vellumo-keywords.txt", "viagra\r\n" + kRunaway + "pills\r\n");
    vtest::Response out = book.box.run(vtest::WithToken(post, token));
    EXPECT_EQ(out.exitStatus, 0) << message;
    const bool refused = std::string(message) != "Hello";
    std::string log = LogLine(kVisitor, "List-Damaged", book.box.path("Vellumo-ipblock.txt")) +
                      LogLine(kVisitor, "List-Damaged", book.box.path("Vellumo-keywords.txt"));
    log += refused ? LogLine(kVisitor, "Keyword-Blocked-IP", "pills") : vtest::NewEntryLine(kVisitor);
    EXPECT_EQ(book.log(), log) << message;
    EXPECT_EQ(book.data().size(), (refused ? 3 : 4) * vtest::kRecordSize) << message;
  }
}

}  // namespace
