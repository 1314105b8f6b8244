// The administration view, taking a book offline and online, and deleting an
// entry: the confirmation first, then the entry gone, the book compacted,
// counted and online again, and the view at the entry that followed.
#include <gtest/gtest.h>

#include <string>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::AdminLegend;
using vtest::EntryNames;
using vtest::ErrorPage;
using vtest::IniValue;
using vtest::kFamilyCss;
using vtest::LogLine;
using vtest::Request;
using vtest::Response;

constexpr const char* kLockedNotice = "Database \"Family\" is locked - use \"Unlock\" to unlock it";

bool Shows(const Response& out, const std::string& text) {
  return out.body.find(text) != std::string::npos;
}

TEST(AdminView, ShowsTheRecordAtThePosition) {
  AdminBook book(3);
  Response out = book.get("admin&pos=2");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(AdminLegend(out.body), "Record 2 of 3");
  // The record drawn whole is the one at the position; the list below it
  // names them all.
  EXPECT_TRUE(Shows(out, "<td class=cellback width=\"500\">Visitor 2</td>"));
  EXPECT_FALSE(Shows(out, "<td class=cellback width=\"500\">Visitor 3</td>"));
  EXPECT_FALSE(Shows(out, kLockedNotice));
}

TEST(AdminLock, LockWinsAndTheViewShowsTheNewState) {
  struct Case {
    const char* before;
    const char* query;
    const char* after;
  };
  const Case cases[] = {
      {"False", "admin&lock", "True"},
      {"True", "admin&unlock", "False"},
      {"False", "admin&lock&unlock", "True"},
      {"False", "admin&unlock&lock", "True"},
  };
  for (const Case& c : cases) {
    AdminBook book(2, std::string("[Family]\nRecordCount=2\nLocked=") + c.before + "\n");
    Response answer = book.post(c.query, {});
    // The change sends the browser on to the page that shows it, with a
    // notice: a reload of that page changes nothing.
    EXPECT_NE(vtest::LocationOf(answer).find(std::string("&done=") +
                                            (std::string(c.after) == "True" ? "locked" : "unlocked")),
              std::string::npos)
        << c.query;
    Response out = book.follow(answer);
    EXPECT_EQ(out.exitStatus, 0) << c.query;
    EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), c.after) << c.query;
    EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << c.query;
    EXPECT_EQ(Shows(out, kLockedNotice), std::string(c.after) == "True") << c.query;
  }
}

// The page that asks before a deletion names the entry, and repeats the
// request with the entry's identity and "&confirm=yes" as a POST; only
// "yes", in any case, in a POST confirms. A link or an address that carries
// "confirm=yes" brings the page back.
// The identity of "Visitor 2" in the three-entry book.
std::string SecondEntry() {
  AdminBook book(3);
  const std::string page = book.get("admin&pos=2").body;
  const std::size_t at = page.find("&entry=") + 7;
  return page.substr(at, 16);
}
const std::string kSecondEntry = SecondEntry();

TEST(AdminDeletion, OnlyAPostedYesConfirms) {
  const std::string confirmPage =
      std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n") + vtest::kHeadOpening +
      "<title>Vellumo - Confirm Action</title>\n"
      "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" TITLE=\"standard\">\n"
      "</head>\n<body class=confirmpage>\n<main>\n"
      "<form action=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;"
      "delete&amp;pos=2%s&amp;entry=%e&confirm=yes\" name=\"form\" method=\"post\" "
      "enctype=\"multipart/form-data\">\n"
      "<input type=\"hidden\" name=\"token\" value=\"\">\n"
      "<div class=question role=\"heading\" aria-level=\"1\">"
      "Click to confirm deletion of record 2 in \"Family\"\n"
      "<p>Written on Wednesday 1st June 2011 at 14:03:09 by Visitor 2: &quot;Message number "
      "2.&quot;</div>\n"
      "<p><input type=\"submit\" value=\" Confirm \">\n"
      "&nbsp;&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;pos=2\">Cancel</a></p>\n"
      "</form>\n"
      "</main>\n</body>\n</html>\n";
  struct Case {
    bool post;
    const char* confirm;
  };
  const Case asking[] = {
      {false, ""},          {false, "&confirm"},     {false, "&confirm="},
      {false, "&confirm=no"}, {false, "&confirm=yess"}, {false, "&confirm=yes"},
      {false, "&CONFIRM=YES"}, {true, ""},            {true, "&confirm=no"},
  };
  for (const Case& c : asking) {
    const std::string trace = std::string(c.post ? "POST " : "GET ") + c.confirm;
    AdminBook book(3);
    const std::string query = std::string("admin&delete&pos=2") + c.confirm;
    Response out = c.post ? book.post(query, {}) : book.get(query);
    std::string expected = confirmPage;
    std::string escaped = c.confirm;
    if (!escaped.empty()) escaped.replace(0, 1, "&amp;");
    expected.replace(expected.find("%s"), 2, escaped);
    expected.replace(expected.find("%e"), 2, kSecondEntry);
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_EQ(out.headers, vtest::WithSecurityLines({vtest::kPageContentType}, true)) << trace;
    EXPECT_EQ(vtest::WithoutTokens(out.body), expected) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 3");
    EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
  }
  for (const char* confirm : {"yes", "YES", "yEs"}) {
    AdminBook book(3);
    Response out = book.post(std::string("admin&delete&pos=2&entry=") + kSecondEntry +
                                 "&confirm=" + confirm, {});
    EXPECT_EQ(out.exitStatus, 0) << confirm;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 3") << confirm;
  }
}

TEST(AdminDeletion, ConfirmationHeadersFollowTheSettings) {
  AdminBook raw(3, "[Config]\nRawCGI=True\n");
  EXPECT_EQ(raw.get("admin&delete&pos=2").headers,
            vtest::WithSecurityLines({"HTTP/1.0 200 OK", vtest::kPageContentType}, true));
  AdminBook bare(3, "[Config]\nSendHeader=False\n");
  EXPECT_EQ(bare.get("admin&delete&pos=2").output.rfind("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=", 0), 0u);
}

TEST(AdminDeletion, EntryGoesAndTheViewShowsTheOneAfterIt) {
  struct Case {
    int entries;
    int position;
    const char* left;
    const char* legend;
  };
  const Case cases[] = {
      {5, 5, "Visitor 1,Visitor 2,Visitor 3,Visitor 4", "Record 4 of 4"},
      {5, 2, "Visitor 1,Visitor 3,Visitor 4,Visitor 5", "Record 3 of 4"},
      {5, 1, "Visitor 2,Visitor 3,Visitor 4,Visitor 5", "Record 2 of 4"},
      {1, 1, "", "Empty Database"},
  };
  for (const Case& c : cases) {
    const std::string trace = std::to_string(c.position) + " of " + std::to_string(c.entries);
    AdminBook book(c.entries, "[Family]\nRecordCount=" + std::to_string(c.entries) + "\n");
    const std::string before = book.box.readFile("Family.dat");
    Response out = book.follow(book.confirm("admin&delete&pos=" + std::to_string(c.position)));
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), c.left) << trace;
    EXPECT_EQ(AdminLegend(out.body), c.legend) << trace;
    const std::string ini = book.ini();
    // A deletion writes no count: RecordCount keeps the value it had.
    EXPECT_EQ(IniValue(ini, "Family", "RecordCount"), std::to_string(c.entries)) << trace;
    EXPECT_EQ(IniValue(ini, "Family", "Locked"), std::nullopt) << trace;
    EXPECT_TRUE(Shows(out, "Entry deleted")) << trace;
    EXPECT_EQ(book.box.readFile("Family.csv"),
              LogLine("127.0.0.1", "Admin-Deletion", std::to_string(c.position)))
        << trace;
    // DeleteBackups is off: the file as it was before the deletion stays
    // as the backup.
    EXPECT_TRUE(book.box.readFile("Family.bak") == before) << trace;
  }
}

// An administrator who locks a book during a spam wave and deletes entries
// finds it still locked: only Unlock brings it back.
TEST(AdminDeletion, LockedBookStaysLocked) {
  AdminBook book(3, "[Family]\nLocked=True\nDeleteBackups=True\n");
  Response out = book.follow(book.confirm("admin&delete&pos=3"));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_TRUE(Shows(out, kLockedNotice));
  EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), "True");
  EXPECT_FALSE(book.box.exists("Family.bak"));
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2");
  Request visitor;
  visitor.query = "book=Family";
  EXPECT_NE(book.box.run(visitor).body.find("temporarily offline"), std::string::npos);
}

// A confirmation sent after the book changed deletes the entry it named, where
// it stands now, or nothing: Back and Confirm again, or a stale page, never
// takes whatever entry has come to stand at the old position.
TEST(AdminDeletion, AStaleConfirmationDeletesItsEntryOrNothing) {
  AdminBook book(4, "[Family]\nRecordCount=4\n");
  const std::string page = book.get("admin&delete&pos=3").body;
  const std::string query = vtest::FormAction(page);
  const std::string token = vtest::TokenOn(page);
  const std::string confirmed = query.substr(query.find('&') + 1);
  // Confirmed once: Visitor 3 goes.
  Response first = book.postSigned(confirmed, {}, token);
  EXPECT_NE(vtest::LocationOf(first).find("&done=deleted"), std::string::npos);
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 4");
  // Back, Confirm again: Visitor 4 now stands at 3 and stays.
  Response again = book.postSigned(confirmed, {}, token);
  EXPECT_NE(vtest::LocationOf(again).find("&done=gone"), std::string::npos);
  EXPECT_TRUE(Shows(book.follow(again), "That entry had already been deleted"));
  EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 4");
  // A page that named Visitor 4 at 4, confirmed after Visitor 3 went: found
  // one place lower.
  AdminBook moved(4, "[Family]\nRecordCount=4\n");
  const std::string fourth = moved.get("admin&delete&pos=4").body;
  moved.confirm("admin&delete&pos=3");
  const std::string fourthQuery = vtest::FormAction(fourth);
  moved.postSigned(fourthQuery.substr(fourthQuery.find('&') + 1), {}, vtest::TokenOn(fourth));
  EXPECT_EQ(EntryNames(moved.box.readFile("Family.dat")), "Visitor 1,Visitor 2");
}

// A position with no entry at it has nothing to confirm: the page says so,
// and nothing changes.
TEST(AdminDeletion, APositionOutsideTheBookHasNothingToDelete) {
  struct Case {
    int entries;
    const char* query;
    const char* message;
  };
  const Case cases[] = {
      {0, "admin&delete", "Error: Record 0 doesn't exist"},
      {0, "admin&delete&pos=3", "Error: Record 0 doesn't exist"},
  };
  for (const Case& c : cases) {
    AdminBook book(c.entries, "[Family]\nRecordCount=7\n");
    const std::string before = book.box.readFile("Family.dat");
    Response out = book.get(c.query);
    EXPECT_EQ(out.exitStatus, 0) << c.query;
    EXPECT_EQ(out.body, ErrorPage(kFamilyCss, c.message, vtest::kBackToAdmin)) << c.query;
    EXPECT_TRUE(book.box.readFile("Family.dat") == before) << c.query;
    EXPECT_FALSE(book.box.exists("Family.csv")) << c.query;
  }
}

}  // namespace
