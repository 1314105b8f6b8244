// The block-list and keyword editors: the editor page, the list saved byte
// for byte, the two failures shown before the administration view, and the
// posts that cannot be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::AdminLegend;
using vtest::ErrorPage;
using vtest::FormField;
using vtest::kFamilyCss;
using vtest::Request;
using vtest::Response;

struct Editor {
  const char* action;
  const char* file;
  const char* heading;
  const char* writeFailure;
  const char* missingField;
};

const Editor kEditors[] = {
    {"blockfilter", "Vellumo-ipblock.txt", "Edit IP Blockfile", "Error updating IP blockfilter file",
     "Error submitting updated IP blockfilter data"},
    {"keywords", "Vellumo-keywords.txt", "Edit SPAM Keywords", "Error updating keyword file",
     "Error submitting updated keyword data"},
};

// A book of two entries whose newest holds a web address, with links off.
struct LinkBook : AdminBook {
  explicit LinkBook(const std::string& settings = "")
      : AdminBook(1, "[Family]\nRecordCount=2\nAllowLinks=False\n" + settings) {
    vtest::StoredEntry entry = vtest::NumberedEntry(2);
    entry.message = "See www.example.org today";
    box.writeFile("Family.dat", vtest::BookOf(1) + vtest::RecordOf(entry));
  }
};

constexpr const char* kLink = "<a href=\"http://www.example.org\"";

int CountOf(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(AdminLists, EditorShowsTheListAsItIs) {
  for (const Editor& e : kEditors) {
    AdminBook book(1, "[Family]\nRecordCount=1\n");
    book.box.writeFile(e.file, "10.0.0.* ; <b>bad</b>\r\nviagra\r\n");
    Response out = book.get(std::string("admin&") + e.action);
    EXPECT_EQ(out.exitStatus, 0) << e.action;
    EXPECT_NE(out.body.find(std::string("<h2><center><label for=\"text\">") + e.heading + "</label></center></h2>"),
              std::string::npos)
        << e.action;
    EXPECT_NE(out.body.find(std::string("?admin&book=Family&") + e.action + "\""),
              std::string::npos)
        << e.action;
    EXPECT_NE(out.body.find(">10.0.0.* ; &lt;b&gt;bad&lt;/b&gt;\nviagra\n</textarea>"), std::string::npos)
        << e.action;
  }
}

// The list lands exactly as posted, CR LF line ends and all, and the page
// the browser is sent on to says so; its entries follow the book's own
// settings (links off here).
TEST(AdminLists, ListIsSavedByteForByte) {
  const std::string list = "cialis\r\n  spaced  \r\n\tTabbed\r\nno end";
  for (const Editor& e : kEditors) {
    LinkBook book;
    book.box.writeFile(e.file, "old\r\n");
    Response out = book.follow(book.post(std::string("admin&") + e.action, {{"text", list}}));
    EXPECT_EQ(out.exitStatus, 0) << e.action;
    EXPECT_EQ(book.box.readFile(e.file), list) << e.action;
    EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << e.action;
    EXPECT_NE(out.body.find(e.file == std::string("Vellumo-ipblock.txt") ? "Block list saved"
                                                                          : "Keyword list saved"),
              std::string::npos)
        << e.action;
    EXPECT_EQ(out.body.find(kLink), std::string::npos) << e.action;
    EXPECT_FALSE(book.box.exists("Family.csv")) << e.action;
  }
  // An empty list empties the file.
  LinkBook book;
  book.box.writeFile("Vellumo-keywords.txt", "viagra\r\n");
  book.post("admin&keywords", {{"text", ""}});
  EXPECT_TRUE(book.box.exists("Vellumo-keywords.txt"));
  EXPECT_EQ(book.box.readFile("Vellumo-keywords.txt"), "");
}

TEST(AdminLists, FailuresComeBeforeTheView) {
  struct Case {
    const char* settings;
    std::vector<FormField> fields;
    bool missing;  // else the write fails
  };
  const std::string nul("viagra\0cialis", 13);
  const Case cases[] = {
      {"", {{"txt", "viagra\r\n"}}, true},
      // The form is text up to its first NUL, so a list holding one has no
      // complete text field; the file keeps what it had.
      {"", {{"text", nul}}, true},
      {"IPBlockFile=no/such/folder/list.txt\nKeywordFile=no/such/folder/list.txt\n",
       {{"text", "viagra\r\n"}}, false},
  };
  for (const Case& c : cases) {
    for (const Editor& e : kEditors) {
      const std::string trace = std::string(e.action) + " / " + c.settings;
      LinkBook book(c.settings);
      book.box.writeFile(e.file, "old\r\n");
      Response out = book.post(std::string("admin&") + e.action, c.fields);
      EXPECT_EQ(out.exitStatus, 0) << trace;
      const std::string error =
          ErrorPage(kFamilyCss, c.missing ? e.missingField : e.writeFailure, vtest::kBackToAdmin);
      EXPECT_EQ(out.body.substr(0, error.size()), error) << trace;
      EXPECT_EQ(out.body.substr(error.size(), 41), "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<") << trace;
      EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << trace;
      // One response, one set of header lines.
      EXPECT_EQ(CountOf(out.output, "Content-type"), 1) << trace;
      // Links follow the book.
      EXPECT_EQ(out.body.find(kLink), std::string::npos) << trace;
      EXPECT_EQ(book.box.readFile(e.file), "old\r\n") << trace;
      EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
    }
  }
}

// A list with lone CRs for line ends is saved with CR LF, as the
// administrator meant it; one with a line too long to be an entry is not
// saved, and the page says which line.
TEST(AdminLists, PostedListIsVetted) {
  for (const Editor& e : kEditors) {
    LinkBook book;
    book.box.writeFile(e.file, "old\r\n");
    Response out = book.follow(book.post(std::string("admin&") + e.action, {{"text", "one\rtwo\rthree"}}));
    EXPECT_EQ(out.exitStatus, 0) << e.action;
    EXPECT_EQ(book.box.readFile(e.file), "one\r\ntwo\r\nthree") << e.action;
    EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << e.action;

    out = book.post(std::string("admin&") + e.action,
                    {{"text", "one\r\n" + std::string(5000, 'x') + "\r\nthree"}});
    EXPECT_EQ(out.exitStatus, 0) << e.action;
    const std::string error = ErrorPage(
        kFamilyCss, "Line 2 of the list is longer than 4096 characters<p>The list was not saved",
        vtest::kBackToAdmin);
    EXPECT_EQ(out.body.substr(0, error.size()), error) << e.action;
    EXPECT_EQ(AdminLegend(out.body), "Record 2 of 2") << e.action;
    EXPECT_EQ(CountOf(out.output, "Content-type"), 1) << e.action;
    EXPECT_EQ(book.box.readFile(e.file), "one\r\ntwo\r\nthree") << e.action;
    EXPECT_FALSE(book.box.exists("Family.csv")) << e.action;
  }
}

// An owner who raises MaxBodyBytes (1 MiB by default) can save a list of
// that size.
TEST(AdminLists, TenMegabyteListIsSavedWhole) {
  std::string list;
  for (int n = 0; list.size() < 10 * 1024 * 1024; ++n) {
    list += "10." + std::to_string(n % 256) + "." + std::to_string(n / 256 % 256) + ".* ; n\r\n";
  }
  AdminBook book(1, "[Config]\nMaxBodyBytes=16777216\n[Family]\nRecordCount=1\n");
  Response out = book.follow(book.post("admin&blockfilter", {{"text", list}}));
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(AdminLegend(out.body), "Record 1 of 1");
  const std::string saved = book.box.readFile("Vellumo-ipblock.txt");
  EXPECT_EQ(saved.size(), list.size());
  EXPECT_TRUE(saved == list);
}

// A post that cannot be read is a broken request: its message, status 0, no
// event, and nothing changes. One above MaxBodyBytes is answered 413.
TEST(AdminLists, UnreadablePostsChangeNothing) {
  struct Case {
    std::optional<std::string> length;
    std::optional<std::string> type;
    const char* message;
    const char* status = "Status: 400 Bad Request";
  };
  const std::string body = vtest::MultipartBody({{"text", "x"}, {"bt", "New"}});
  const Case cases[] = {
      {std::nullopt, vtest::MultipartType(), "Error: POST contained no CONTENT_LENGTH value"},
      {"0", vtest::MultipartType(), "Error: POST contained no CONTENT_LENGTH value"},
      {"abc", vtest::MultipartType(), "Error: POST contained no CONTENT_LENGTH value"},
      {std::to_string(body.size()), std::nullopt, "Error: POST contained no CONTENT_TYPE value"},
      {"99999", vtest::MultipartType(), "Error: Couldn't read 99999 bytes of CGI input from STDIN"},
      {"1048577", vtest::MultipartType(),
       "Error: The form sent is too large: 1048577 bytes, where this guestbook takes at most "
       "1048576",
       "Status: 413 Payload Too Large"},
  };
  for (const char* action : {"blockfilter", "keywords", "setup"}) {
    for (const Case& c : cases) {
      const std::string trace = std::string(action) + " / " + c.message;
      AdminBook book(1, "[Family]\nRecordCount=1\nTitle=Old\n");
      book.box.writeFile("Vellumo-ipblock.txt", "old\r\n");
      book.box.writeFile("Vellumo-keywords.txt", "old\r\n");
      const std::string ini = book.ini();
      Request r;
      r.method = "POST";
      r.query = std::string("book=Family&admin&") + action;
      r.body = body;
      r.contentLength = c.length;
      r.contentType = c.type;
      if (!c.length) r.env["CONTENT_LENGTH"] = std::nullopt;
      r.env["HTTP_ORIGIN"] = vtest::kOwnOrigin;
      Response out = book.box.run(r);
      EXPECT_EQ(out.exitStatus, 0) << trace;
      EXPECT_EQ(out.body, ErrorPage(kFamilyCss, c.message, vtest::kBackToAdmin)) << trace;
      EXPECT_TRUE(out.hasHeader(c.status)) << trace << out.output.substr(0, 200);
      EXPECT_EQ(book.box.readFile("Vellumo-ipblock.txt"), "old\r\n") << trace;
      EXPECT_EQ(book.box.readFile("Vellumo-keywords.txt"), "old\r\n") << trace;
      EXPECT_EQ(book.ini(), ini) << trace;
      EXPECT_FALSE(book.box.exists("Family.csv")) << trace;
    }
  }
}

}  // namespace
