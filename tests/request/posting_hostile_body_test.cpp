// Bodies no browser sends: each post ends in a refusal or in one stored
// entry, quickly, with a whole page, whole records and nothing on standard
// error (which the sanitizer build would fill).
#include <gtest/gtest.h>

#include <string>

#include "posting_fixture.h"

namespace {

using vtest::EntryForm;
using vtest::FormPost;
using vtest::kBoundary;
using vtest::kVisitor;
using vtest::LogLine;
using vtest::MultipartBody;
using vtest::Request;
using vtest::Response;
using vtest::SignedBook;

const std::string kPart = std::string("--") + kBoundary + "\r\n";

Request Body(std::string body, std::string contentLength = "") {
  Request request = FormPost({});
  request.body = std::move(body);
  if (!contentLength.empty()) request.contentLength = std::move(contentLength);
  return request;
}

Request TypeOf(Request request, std::string type) {
  request.contentType = std::move(type);
  return request;
}

std::string Field(const std::string& name, const std::string& value) {
  return kPart + "Content-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

TEST(PostingHostileBody, RefusedOrStoredNeverBroken) {
  const std::string form = MultipartBody(EntryForm("Jo", "", "Hello"));
  std::string repeated;
  for (int i = 0; i < 1000; ++i) repeated += kPart;
  struct Case {
    std::string trace;
    Request request;
    std::string event;  // the refusal's event, or "" for a stored entry
    std::string storedMessage;
  };
  const Case cases[] = {
      {"zero bytes", Body("", "0"), "POST: No CONTENT_LENGTH value", ""},
      {"shorter than its length", Body(form, std::to_string(form.size() + 1)),
       "POST: CGI STDIN Read Failure", ""},
      {"length 2^40", Body(form, "1099511627776"), "POST: CGI STDIN Read Failure", ""},
      {"longer than its length",
       Body(form + Field("message", "Later"), std::to_string(form.size())), "", "Hello"},
      {"no boundary in the type", TypeOf(Body(form), "multipart/form-data"), "", "Hello"},
      // The token's part runs on to the end: no field can be told apart.
      {"no delimiters at all", Body("Content-Disposition: form-data; name=\"name\"\r\n\r\nJo"),
       "POST: Form Token Missing", ""},
      {"boundary a thousand times", Body(repeated + form + repeated), "", "Hello"},
      {"NUL inside a field",
       Body(Field("name", "Jo") + Field("message", std::string("He\0llo", 6)) + kPart),
       "POST: Missing MESSAGE Value", ""},
      {"NUL between fields",
       Body(Field("name", "Jo") + Field("email", "") + std::string(1, '\0') +
            Field("message", "Hello") + kPart),
       "POST: Missing MESSAGE Value", ""},
      {"a field of 10 MB", Body(MultipartBody(EntryForm("Jo", "", std::string(10 << 20, 'x')))), "",
       std::string(4096, 'x')},
      {"url-encoded", TypeOf(Body("name=Jo&message=Hello"), "application/x-www-form-urlencoded"),
       "POST: Missing NAME Value", ""},
  };
  for (const Case& c : cases) {
    SignedBook book;
    Request request = c.request;
    request.timeoutSeconds = 20;
    // Sent with the token of the book's page in front, as its first part.
    Response out = book.run(request);
    EXPECT_EQ(out.exitStatus, 0) << c.trace;
    EXPECT_EQ(out.errorOutput, "") << c.trace;
    EXPECT_EQ(book.data().size() % vtest::kRecordSize, 0u) << c.trace;
    if (c.event.empty()) {
      EXPECT_EQ(book.data().size(), 4 * vtest::kRecordSize) << c.trace;
      EXPECT_EQ(book.newest().substr(93, 4096).find(c.storedMessage), 0u) << c.trace;
      EXPECT_EQ(book.log(), vtest::NewEntryLine(kVisitor)) << c.trace;
      EXPECT_NE(out.body.find("</html>"), std::string::npos) << c.trace;
    } else {
      EXPECT_EQ(book.data(), vtest::BookOf(3)) << c.trace;
      EXPECT_EQ(book.log(), LogLine(kVisitor, c.event, vtest::kTestAgent)) << c.trace;
    }
  }
}

}  // namespace
