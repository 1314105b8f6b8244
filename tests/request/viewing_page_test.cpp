// Viewing a book: what a visitor's request shows, from a new book to one of
// many pages, and a data file that holds anything but entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "request_harness.h"

namespace {

using vtest::BookOf;
using vtest::ErrorPage;
using vtest::Ini;
using vtest::RecordOf;
using vtest::Response;
using vtest::Sandbox;
using vtest::StoredEntry;

// The numbers of the entries a page shows, in the order shown.
std::vector<int> EntriesShown(const std::string& body) {
  std::vector<int> shown;
  const std::string mark = ">Visitor ";
  for (std::size_t at = body.find(mark); at != std::string::npos; at = body.find(mark, at + 1)) {
    shown.push_back(std::stoi(body.substr(at + mark.size())));
  }
  return shown;
}

std::vector<int> Descending(int from, int to) {
  std::vector<int> numbers;
  for (int n = from; n >= to; --n) numbers.push_back(n);
  return numbers;
}

bool Has(const std::string& body, const std::string& text) {
  return body.find(text) != std::string::npos;
}

// A book of 25 entries whose settings still say 20, as a race may leave them.
struct Family {
  Family() {
    box.writeFile("Family.dat", BookOf(25));
    box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=20\n"));
  }
  Sandbox box;
};

TEST(Viewing, PositionFromEveryShapeOfPos) {
  struct Case {
    std::string pos;
    int newest;  // the first entry shown
  };
  const Case cases[] = {
      {"pos=25", 25},     {"pos=15", 15},        {"pos=3", 3},       {"pos=0", 1},
      {"pos=-5", 1},      {"pos=abc", 1},        {"pos=999", 25},    {"pos=LAST", 25},
      // Without a position the page starts at the newest entry of the file,
      // whatever the settings' cached count says.
      {"pos=lAsT", 25},   {"pos=First", 1},      {"pos=7x", 7},      {"pos=", 25},
      {"pos", 25},        {"other=1", 25},       {"pos=" + std::string(1000, '9'), 25},
  };
  for (const Case& c : cases) {
    Family family;
    Response out = family.box.get("book=Family&" + c.pos);
    EXPECT_EQ(out.exitStatus, 0) << c.pos;
    std::vector<int> shown = EntriesShown(out.body);
    EXPECT_EQ(shown, Descending(c.newest, std::max(1, c.newest - 9))) << c.pos;
  }
}

struct MenuCase {
  int position;
  const char* newer;  // the newer-page side of each menu
  const char* older;  // the older-page side
};

TEST(Viewing, PagesOfABookOfTwentyFiveEntries) {
  const std::string link = "<a href=\"/cgi-bin/Vellumo?book=Family&";
  const MenuCase cases[] = {
      {25, "|&lt;&lt;&nbsp;&nbsp;Previous Page&nbsp;&nbsp;",
       "next&pos=15\">Next Page</a>&nbsp;&nbsp;" },
      {15, "prev&pos=25\">Previous Page</a>&nbsp;&nbsp;",
       "next&pos=5\">Next Page</a>&nbsp;&nbsp;"},
      {5, "prev&pos=15\">Previous Page</a>&nbsp;&nbsp;",
       "next&pos=1\">Next Page</a>&nbsp;&nbsp;"},
      {1, "prev&pos=11\">Previous Page</a>&nbsp;&nbsp;", "Next Page&nbsp;&nbsp;&gt;&gt;|"},
  };
  Family family;
  for (const MenuCase& c : cases) {
    Response out = family.box.get("book=Family&pos=" + std::to_string(c.position));
    EXPECT_EQ(EntriesShown(out.body), Descending(c.position, std::max(1, c.position - 9)))
        << c.position;
    EXPECT_TRUE(Has(out.body, "<fieldset><legend><h1>Vellumo Guestbook (25 entries)</h1></legend>"))
        << c.position;
    const std::string newer = c.position < 25 ? link + c.newer : c.newer;
    const std::string older = c.position > 1 ? link + c.older : c.older;
    EXPECT_TRUE(Has(out.body, newer)) << c.position;
    EXPECT_TRUE(Has(out.body, older)) << c.position;
    EXPECT_EQ(Has(out.body, link + "prev&pos=last\">|&lt;&lt;</a>"), c.position < 25);
    EXPECT_EQ(Has(out.body, link + "next&pos=1\">&gt;&gt;|</a>"), c.position > 1);
  }
}

TEST(Viewing, HundredEntriesAPageAndNoFrame) {
  Sandbox box;
  box.writeFile("Family.dat", BookOf(250));
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordsPerPage=100\nRecordCount=250\n"));
  Response out = box.get("book=Family&pos=last&noframe");
  EXPECT_EQ(EntriesShown(out.body), Descending(250, 151));
  EXPECT_FALSE(Has(out.body, "<fieldset>"));
  EXPECT_TRUE(Has(out.body, "&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"/cgi-bin/Vellumo?book=Family&next"
                            "&pos=150\">Next Page</a>"));
}

// A view writes nothing: a book whose data file is empty shows no entries,
// and neither its data file nor its settings change.
TEST(Viewing, BookWithoutEntriesShowsNoneAndWritesNothing) {
  Sandbox box;
  box.writeFile("Family.dat", "");
  const std::string settings = Ini("[Family]\nRecordCount=0\n");
  box.writeFile("Vellumo.ini", settings);
  Response out = box.get("book=Family&pos=999");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_TRUE(Has(out.body, "(0 entries)"));
  EXPECT_FALSE(Has(out.body, "Welcome to Vellumo. I hope you find this guestbook useful"));
  EXPECT_EQ(box.readFile("Family.dat"), "");
  EXPECT_EQ(box.readFile("Vellumo.ini"), settings);
}

TEST(Viewing, SignedFormFollowsTheSignatureKey) {
  auto actionOf = [](const std::string& settings) {
    Sandbox box;
    box.writeFile("Family.dat", BookOf(1));
    box.writeFile("Vellumo.ini", Ini(settings));
    const std::string body = box.get("book=Family").body;
    const std::size_t at = body.find("<form action=\"");
    return at == std::string::npos ? std::string() : body.substr(at, body.find('"', at + 14) - at);
  };
  EXPECT_EQ(actionOf(""), "<form action=\"/cgi-bin/Vellumo?book=Family");
  // The signatures of 1 June 2011 (the harness's day) with the default key
  // and with "another" (see PostSignature.KnownValues).
  EXPECT_EQ(actionOf("[Family]\nSecurePost=True\n"),
            "<form action=\"/cgi-bin/Vellumo?book=Family&sig=1C150B7713562044");
  EXPECT_EQ(actionOf("[Config]\nSignatureKey=another\n[Family]\nSecurePost=1\n"),
            "<form action=\"/cgi-bin/Vellumo?book=Family&sig=0D7E3E40672C251F");
}

// Every field a page shows holds markup and script. None of it may reach
// the page as markup, whether the book allows HTML or not.
StoredEntry HostileEntry() {
  StoredEntry entry;
  entry.date = "<script>x";
  entry.time = "<b>bold";
  entry.ip = "<img src=x>";
  entry.name = "<script>alert(1)</script>";
  entry.email = "\"><script>alert(2)</script>";
  entry.message = "<script>alert(3)</script><img src=x onerror=alert(4)>"
                  "<a href=\"javascript:alert(5)\" onclick=\"alert(6)\">x</a><!--";
  entry.geoCode = "<s";
  entry.geoName = "<script>alert(7)</script>";
  return entry;
}

// The markup of a page: the text between each '<' and the next '>', in
// lower case, without the quoted attribute values (a value that holds only
// character references is text: it can neither end its quotes nor the tag).
// Whatever a page shows as text holds no '<'.
std::vector<std::string> TagsOf(const std::string& body) {
  std::vector<std::string> tags;
  for (std::size_t at = body.find('<'); at != std::string::npos; at = body.find('<', at + 1)) {
    std::string tag;
    bool quoted = false;
    for (std::size_t i = at + 1; i < body.size() && (quoted || body[i] != '>'); ++i) {
      if (body[i] == '"') quoted = !quoted;
      if (!quoted && body[i] != '"') {
        tag += static_cast<char>(std::tolower(static_cast<unsigned char>(body[i])));
      }
    }
    tags.push_back(tag);
  }
  return tags;
}

TEST(Viewing, NothingAVisitorWroteRunsOnThePage) {
  for (bool allowHtml : {false, true}) {
    SCOPED_TRACE(allowHtml ? "AllowHTML on" : "AllowHTML off");
    Sandbox box;
    StoredEntry noEmail = HostileEntry();
    noEmail.email.clear();
    box.writeFile("Family.dat", RecordOf(HostileEntry()) + RecordOf(noEmail));
    box.writeFile("Vellumo.ini",
                  Ini(std::string("[Family]\nAllowHTML=") + (allowHtml ? "True" : "False") + "\n"));
    Response out = box.get("book=Family&pos=last");
    EXPECT_EQ(out.exitStatus, 0);
    for (const std::string& tag : TagsOf(out.body)) {
      for (const char* live : {"script", "onerror", "onclick", "javascript", "!--"}) {
        EXPECT_EQ(tag.find(live), std::string::npos) << "<" << tag << ">";
      }
      // Only the harmless image a visitor may show with HTML allowed.
      EXPECT_TRUE(allowHtml || tag.rfind("img", 0) != 0) << "<" << tag << ">";
      EXPECT_NE(tag, "b>bold") << "<" << tag << ">";
    }
    EXPECT_TRUE(Has(out.body, "&lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_TRUE(Has(out.body, "Thursday 1st January 1970 at &lt;b&gt;bold"));
    EXPECT_TRUE(Has(out.body, "</body>\n</html>\n"));
  }
}

// Records of 0xFF bytes and letters with no NUL anywhere: every field runs
// to its full width and straight into the next.
TEST(Viewing, RecordsWithoutAnyNulAreDrawnWithinTheirFields) {
  Sandbox box;
  box.writeFile("Family.dat", std::string(vtest::kRecordSize, '\xFF') +
                                  std::string(vtest::kRecordSize, 'A'));
  box.writeFile("Vellumo.ini", Ini("[Family]\nRecordCount=2\n"));
  Response out = box.get("book=Family&pos=last");
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(out.errorOutput, "");
  EXPECT_TRUE(Has(out.body, std::string(4096, 'A')));
  EXPECT_FALSE(Has(out.body, std::string(4097, 'A')));
  EXPECT_TRUE(Has(out.body, "</body>\n</html>\n"));
}

TEST(Viewing, OverlongBookNameIsRefusedAsTooLongAPath) {
  Sandbox box;
  Response out = box.get("book=" + std::string(1000, 'a') + "&pos=last");
  EXPECT_EQ(out.exitStatus, 1);
  EXPECT_EQ(out.body, ErrorPage("", "Error: A file path of this guestbook would be longer "
                                    "than 260 characters"));
}

}  // namespace
