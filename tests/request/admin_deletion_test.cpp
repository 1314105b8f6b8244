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
  EXPECT_TRUE(Shows(out, "Visitor 2"));
  EXPECT_FALSE(Shows(out, "Visitor 3"));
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
    Response out = book.post(c.query, {});
    EXPECT_EQ(out.exitStatus, 0) << c.query;
    EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), c.after) << c.query;
    EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << c.query;
    EXPECT_EQ(Shows(out, kLockedNotice), std::string(c.after) == "True") << c.query;
  }
}

// The page that asks before a deletion repeats the request with
// "&confirm=yes" as a POST; only "yes", in any case, in a POST confirms. A
// link or an address that carries "confirm=yes" brings the page back.
TEST(AdminDeletion, OnlyAPostedYesConfirms) {
  const std::string confirmPage =
      std::string("<!DOCTYPE html>\n<html><head>") + vtest::kHeadOpening +
      "<title>Vellumo - Confirm Action</title>\n"
      "<link TYPE=\"text/css\" HREF=\"/css/Family.css\" REL=\"stylesheet\" TITLE=\"standard\">\n"
      "</head><body>\n"
      "<center><b><br><br><br><br><form action=\"/cgi-bin/Vellumo?book=Family&amp;admin&amp;"
      "delete&amp;pos=2%s&confirm=yes\" name=\"form\" method=\"post\" "
      "enctype=\"multipart/form-data\">\n"
      "<input type=\"hidden\" name=\"token\" value=\"\">\n"
      "Click to confirm deletion of record 2 in \"Family\"\n</a><br><br>\n"
      "<input TYPE=\"submit\" VALUE=\" Confirm \" />\n"
      "&nbsp;&nbsp;&nbsp;<a href=\"javascript:history.back()\">Cancel</a></form>\n"
      "</body></html>";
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
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_EQ(out.headers, std::vector<std::string>{vtest::kPageContentType}) << trace;
    EXPECT_EQ(vtest::WithoutTokens(out.body), expected) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 2,Visitor 3");
    EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
  }
  for (const char* confirm : {"yes", "YES", "yEs"}) {
    AdminBook book(3);
    Response out = book.post(std::string("admin&delete&pos=2&confirm=") + confirm, {});
    EXPECT_EQ(out.exitStatus, 0) << confirm;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), "Visitor 1,Visitor 3") << confirm;
  }
}

TEST(AdminDeletion, ConfirmationHeadersFollowTheSettings) {
  AdminBook raw(3, "[Config]\nRawCGI=True\n");
  EXPECT_EQ(raw.get("admin&delete&pos=2").headers,
            (std::vector<std::string>{"HTTP/1.0 200 OK", vtest::kPageContentType}));
  AdminBook bare(3, "[Config]\nSendHeader=False\n");
  EXPECT_EQ(bare.get("admin&delete&pos=2").output.rfind("<!DOCTYPE html>\n<html><head><meta charset=", 0), 0u);
}

TEST(AdminDeletion, EntryGoesAndTheViewShowsTheOneAfterIt) {
  struct Case {
    int entries;
    int position;
    const char* left;
    const char* legend;
    const char* count;
  };
  const Case cases[] = {
      {5, 5, "Visitor 1,Visitor 2,Visitor 3,Visitor 4", "Record 4 of 4", "4"},
      {5, 2, "Visitor 1,Visitor 3,Visitor 4,Visitor 5", "Record 3 of 4", "4"},
      {5, 1, "Visitor 2,Visitor 3,Visitor 4,Visitor 5", "Record 2 of 4", "4"},
      {1, 1, "", "Empty Database", "0"},
  };
  for (const Case& c : cases) {
    const std::string trace = std::to_string(c.position) + " of " + std::to_string(c.entries);
    AdminBook book(c.entries, "[Family]\nRecordCount=" + std::to_string(c.entries) + "\n");
    const std::string before = book.box.readFile("Family.dat");
    Response out = book.confirm("admin&delete&pos=" + std::to_string(c.position));
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_EQ(EntryNames(book.box.readFile("Family.dat")), c.left) << trace;
    EXPECT_EQ(AdminLegend(out.body), c.legend) << trace;
    const std::string ini = book.ini();
    EXPECT_EQ(IniValue(ini, "Family", "RecordCount"), c.count) << trace;
    EXPECT_EQ(IniValue(ini, "Family", "Locked"), "False") << trace;
    EXPECT_EQ(book.box.readFile("Family.csv"),
              LogLine("127.0.0.1", "Admin-Deletion", std::to_string(c.position)))
        << trace;
    // DeleteBackups is off: the file before the compaction stays as the
    // backup, with the deleted record blanked.
    std::string blanked = before;
    blanked.replace((c.position - 1) * vtest::kRecordSize, vtest::kRecordSize,
                    std::string(vtest::kRecordSize, '\0'));
    EXPECT_TRUE(book.box.readFile("Family.bak") == blanked) << trace;
  }
}

TEST(AdminDeletion, LockedBookIsOnlineAfterwards) {
  AdminBook book(3, "[Family]\nLocked=True\nDeleteBackups=True\n");
  Response out = book.confirm("admin&delete&pos=3");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_FALSE(Shows(out, kLockedNotice));
  EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), "False");
  EXPECT_FALSE(book.box.exists("Family.bak"));
  EXPECT_EQ(book.get("pos=last").body.find("temporarily offline"), std::string::npos);
}

// A deletion that cannot be made changes nothing and leaves the book online.
TEST(AdminDeletion, RecordOutsideTheBookIsRefused) {
  struct Case {
    int entries;
    const char* settings;
    const char* query;
    const char* message;  // %s: the data file's path
    int status;
  };
  const Case cases[] = {
      // An empty book has no record at position 0.
      {0, "[Family]\nRecordCount=0\n", "admin&delete",
       "Error: Failed to locate record 0 in data file %s", 1},
      // Without `pos` the position is the RecordCount as loaded, above the
      // three records the file holds.
      {3, "[Family]\nRecordCount=7\nLocked=True\n", "admin&delete",
       "Can't delete record 7 of 3<br>\n", 1},
  };
  for (const Case& c : cases) {
    AdminBook book(c.entries, c.settings);
    // The token is taken first, and the settings put back as the case has
    // them: the page that hands out the token sets a stale count right.
    const std::string token = book.tokenFor("admin&delete");
    book.box.writeFile("Vellumo.ini", vtest::Ini(c.settings));
    const std::string before = book.box.readFile("Family.dat");
    Response out = book.postSigned(std::string(c.query) + "&confirm=yes", {}, token);
    std::string message = c.message;
    if (message.find("%s") != std::string::npos) {
      message.replace(message.find("%s"), 2, book.box.path("Family.dat"));
    }
    EXPECT_EQ(out.exitStatus, c.status) << c.settings;
    EXPECT_EQ(out.body, ErrorPage(kFamilyCss, message)) << c.settings;
    EXPECT_TRUE(book.box.readFile("Family.dat") == before) << c.settings;
    EXPECT_EQ(IniValue(book.ini(), "Family", "Locked"), "False") << c.settings;
    EXPECT_FALSE(book.box.exists("Family.csv")) << c.settings;
  }
}

}  // namespace
