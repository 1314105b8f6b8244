// A post that passes every check: the record it appends, the count, the log
// line, and the guestbook page the browser is sent on to, anchored at the
// new entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::FormPost;
using vtest::Ini;
using vtest::kTestAgent;
using vtest::kVisitor;
using vtest::Logged;
using vtest::LogLine;
using vtest::NewEntryLine;
using vtest::RecordOf;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;
using vtest::StoredEntry;

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

StoredEntry Posted(const std::string& name, const std::string& email, const std::string& message) {
  StoredEntry entry;
  entry.ip = kVisitor;
  entry.name = name;
  entry.email = email;
  entry.message = message;
  return entry;
}

// The names of the entries on a page, in the order shown.
std::vector<std::string> NamesShown(const std::string& body) {
  std::vector<std::string> names;
  const std::string mark = "width=\"500\">";
  for (std::size_t at = body.find("Name</td>", body.find(">Date</td>")); at != std::string::npos;
       at = body.find("Name</td>", at + 1)) {
    const std::size_t start = body.find(mark, at) + mark.size();
    names.push_back(body.substr(start, body.find('<', start) - start));
  }
  return names;
}

TEST(PostingEntry, AppendedCountedLoggedAndShownFirst) {
  SignedBook book("[Family]\nRecordCount=12\nShowAddresses=True\n", 12);
  Request request = FormPost(EntryForm("Newcomer", "", "Hello there"));
  request.env["GEOIP_COUNTRY_CODE"] = "DE";
  request.env["GEOIP_COUNTRY_NAME"] = "Germany";
  const std::string settings = book.box.readFile("Vellumo.ini");
  Response answer = book.run(request);

  EXPECT_EQ(answer.exitStatus, 0);
  EXPECT_TRUE(answer.hasHeader("Status: 303 See Other"));
  EXPECT_EQ(vtest::LocationOf(answer), "/cgi-bin/Vellumo?book=Family&pos=13&done=posted");
  StoredEntry entry = Posted("Newcomer", "", "Hello there");
  entry.geoCode = "DE";
  entry.geoName = "Germany";
  EXPECT_EQ(book.data(), vtest::BookOf(12) + RecordOf(entry));
  // A post writes its entry and nothing else: the settings stay as they were.
  EXPECT_EQ(book.box.readFile("Vellumo.ini"), settings);
  EXPECT_EQ(book.log(), NewEntryLine(kVisitor, "DE"));
  // The page that follows starts at the new entry: it and the nine before it.
  Response out = book.follow(answer);
  EXPECT_TRUE(Has(out.body, "<p class=notice>Thank you for signing the guestbook</p>"));
  const std::vector<std::string> shown = NamesShown(out.body);
  const std::vector<std::string> expected = {"Newcomer",  "Visitor 12", "Visitor 11", "Visitor 10",
                                             "Visitor 9", "Visitor 8",  "Visitor 7",  "Visitor 6",
                                             "Visitor 5", "Visitor 4"};
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(Has(out.body, "10.0.0.9 (Germany)"));
}

// Without a country, the record carries "--" and the log "-".
TEST(PostingEntry, KeptFieldsAreCutToTheirWidths) {
  SignedBook book;
  const std::string name40 = "Jo \"the\" poster with a long name, yes";
  const std::string message(5000, 'm');
  Response out = book.post(EntryForm(name40, "jo@example.com", message));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(book.newest(), RecordOf(Posted("Jo 'the' poster with a long na", "jo@example.com",
                                           std::string(4096, 'm'))));
  EXPECT_EQ(book.log(), NewEntryLine(kVisitor));
}

// Bytes that HTML gives meaning to, and 8-bit bytes, are stored exactly as
// posted (only the name's double quote becomes a single one) and never reach
// the page as markup.
TEST(PostingEntry, SpecialCharactersStoredAsGivenAndShownEscaped) {
  SignedBook book;
  const std::string name = "<b>Bo\"&'\xe9\xff";
  const std::string email = "<i>&\"'\xe9@ex.org";
  const std::string message = "<script>alert('x')</script> & \"q\" \xe9\xff<iframe src=x>";
  Response out = book.follow(book.post(EntryForm(name, email, message)));
  ASSERT_EQ(out.exitStatus, 0) << out.body;
  EXPECT_EQ(book.newest(), RecordOf(Posted("<b>Bo'&'\xe9\xff", email, message)));
  EXPECT_FALSE(Has(out.body, "<script>"));
  EXPECT_FALSE(Has(out.body, "<b>Bo"));
  EXPECT_FALSE(Has(out.body, "<i>&"));
  EXPECT_FALSE(Has(out.body, "<iframe src=x>"));
  EXPECT_TRUE(Has(out.body, "&lt;script&gt;alert('x')&lt;/script&gt;"));
  EXPECT_TRUE(Has(out.body, "&lt;b&gt;Bo'&amp;'\xe9\xff</a>"));
  EXPECT_TRUE(Has(out.body, "mailto:&#60;&#105;&#62;&#38;&#34;&#39;&#233;&#64;&#101;&#120;&#46;"
                            "&#111;&#114;&#103;\""));
}

TEST(PostingEntry, EmailChecks) {
  struct Case {
    std::string settings;
    std::string email;
    bool stored;
  };
  const Case cases[] = {
      {"", "a@b.cd", true},
      {"", "", true},
      {"", "a@b.c", false},
      {"", "ab@cd.e", false},
      {"", "@bc.de", false},
      {"", "abc@d.ef", true},
      {"", "abc@d.e", false},
      {"", "abcdef.gh", false},
      {"", "Jo@HotMail.COM", true},
      {"[Config]\nBlockHotmail=True\n", "Jo@HotMail.COM", false},
      {"[Family]\nBlockHotmail=True\n", "jo@nothotmail.community", false},
      {"[Family]\nBlockHotmail=True\n", "jo@example.com", true},
  };
  for (const Case& c : cases) {
    SignedBook book(c.settings);
    Response out = book.post(EntryForm("Jo", c.email, "Hello"));
    EXPECT_EQ(out.exitStatus, 0) << c.email;
    if (c.stored) {
      EXPECT_EQ(book.newest(), RecordOf(Posted("Jo", c.email, "Hello"))) << c.email;
    } else {
      EXPECT_EQ(book.data(), vtest::BookOf(3)) << c.email;
      EXPECT_EQ(book.log(), LogLine(kVisitor, "POST: Invalid or blocked Email", Logged(c.email)))
          << c.email;
    }
  }
}

// A book whose section names a data file that is not there yet: the post
// creates it, and the entry is record 1.
TEST(PostingEntry, ANamedDataFileThatDoesNotExistYet) {
  SignedBook book("[Family]\nDataFile=New.dat\nRecordCount=7\n");
  const Request request = FormPost(EntryForm("First", "", "Hello"), "127.0.0.1");
  // The page the form came from was loaded before anything made the file.
  const std::string token = book.token(request);
  book.box.remove("New.dat");
  book.box.writeFile("Vellumo.ini", Ini("[Family]\nDataFile=New.dat\nRecordCount=7\n"));
  Response out = book.follow(book.box.run(vtest::WithToken(request, token)), "127.0.0.1");
  EXPECT_EQ(out.exitStatus, 0);
  StoredEntry entry = Posted("First", "", "Hello");
  entry.ip = "127.0.0.1";
  EXPECT_EQ(book.box.readFile("New.dat"), RecordOf(entry));
  EXPECT_EQ(book.box.readFile("Vellumo.ini"), Ini("[Family]\nDataFile=New.dat\nRecordCount=7\n"));
  EXPECT_EQ(NamesShown(out.body), std::vector<std::string>{"First"});
}

// With Debug on, the request's facts come first, then the entry.
TEST(PostingEntry, DebugLinesBeforeTheEntry) {
  SignedBook book("[Config]\nDebug=True\n");
  Request request = FormPost(EntryForm("Jo", "", "Hello"));
  const std::string token = book.token(request);
  request = vtest::WithToken(request, token);
  Response out = book.box.run(request);
  EXPECT_EQ(out.exitStatus, 0);
  std::string quotedBody;
  for (char c : request.body) quotedBody += c == '"' ? std::string("\"\"") : std::string(1, c);
  EXPECT_EQ(book.log(),
            LogLine(kVisitor, "DEBUG: CONTENT_LENGTH", std::to_string(request.body.size())) +
                LogLine(kVisitor, "DEBUG: MIME BOUNDARY", Logged(vtest::kBoundary)) +
                LogLine(kVisitor, "DEBUG: FORM POST DATA", Logged(quotedBody)) +
                NewEntryLine(kVisitor));
}

}  // namespace
