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
      {"length 2^40", Body(form, "1099511627776"), "POST: Body Too Large", ""},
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
      // Within the 1 MiB that a body may have.
      {"a field of 1,000,000 bytes",
       Body(MultipartBody(EntryForm("Jo", "", std::string(1000000, 'x')))), "",
       std::string(4096, 'x')},
      {"a field of 10 MB", Body(MultipartBody(EntryForm("Jo", "", std::string(10 << 20, 'x')))),
       "POST: Body Too Large", ""},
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

// A body longer than MaxBodyBytes is refused by its CONTENT_LENGTH before a
// byte of it is read: the answer is 413 at once, though the body announced
// never comes, and nothing is stored.
TEST(PostingHostileBody, ABodyAboveMaxBodyBytesIsRefusedUnread) {
  const std::string form = MultipartBody(EntryForm("Jo", "", "Hello"));
  struct Case {
    std::string settings;
    std::string contentLength;
    std::string limit;  // "" for a body that is taken
  };
  const Case cases[] = {
      {"", "300000000", "1048576"},
      {"", "1048577", "1048576"},  // the default limit, 1 MiB, and a byte
      {"[Config]\nMaxBodyBytes=2048\n", "2049", "2048"},
      {"[Config]\nMaxBodyBytes=2048\n", "", ""},  // the form itself, well below
      // Below the least limit, 1 KiB, the least holds.
      {"[Config]\nMaxBodyBytes=10\n", "1025", "1024"},
  };
  for (const Case& c : cases) {
    const std::string trace = c.settings + " CONTENT_LENGTH " + c.contentLength;
    SignedBook book(c.settings);
    Request request = Body(form, c.contentLength);
    request.timeoutSeconds = 20;
    // A refused body is sent as it stands, its length exactly as given: the
    // refusal comes before the form's token is looked for.
    const Response out = c.limit.empty() ? book.run(request) : book.box.run(request);
    EXPECT_EQ(out.exitStatus, 0) << trace;
    EXPECT_EQ(out.errorOutput, "") << trace;
    if (c.limit.empty()) {
      EXPECT_EQ(book.data().size(), 4 * vtest::kRecordSize) << trace;
      continue;
    }
    EXPECT_TRUE(out.hasHeader("Status: 413 Payload Too Large")) << trace << out.output;
    EXPECT_NE(out.body.find("Error: The form sent is too large: " + c.contentLength +
                            " bytes, where this guestbook takes at most " + c.limit),
              std::string::npos)
        << trace << out.body;
    EXPECT_EQ(book.data(), vtest::BookOf(3)) << trace;
    EXPECT_EQ(book.log(), LogLine(kVisitor, "POST: Body Too Large", vtest::kTestAgent)) << trace;
  }
}

}  // namespace
