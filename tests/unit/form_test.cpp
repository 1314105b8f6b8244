#include "cgi/form.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vellumo {
namespace {

using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// A stream that holds the given bytes, then ends.
Stream StreamOf(const std::string& bytes) {
  Stream stream(std::tmpfile(), &std::fclose);
  std::fwrite(bytes.data(), 1, bytes.size(), stream.get());
  std::rewind(stream.get());
  return stream;
}

// The request's body reader over a stream, as standard input is read.
BodyReader ReaderOf(std::FILE* input) {
  return [input](char* buffer, std::size_t size) { return std::fread(buffer, 1, size, input); };
}

// No limit on the body, for the tests of reading one.
constexpr long kNoLimit = std::numeric_limits<long>::max();

constexpr std::string_view kBoundary = "AaB03x";
const std::string kType = "multipart/form-data; boundary=AaB03x";

std::string Part(std::string_view name, std::string_view value,
                 std::string_view boundary = kBoundary) {
  return "--" + std::string(boundary) + "\r\nContent-Disposition: form-data; name=\"" +
         std::string(name) + "\"\r\n\r\n" + std::string(value) + "\r\n";
}

std::string Closing(std::string_view boundary = kBoundary) {
  return "--" + std::string(boundary) + "--\r\n";
}

// A body as a browser sends the guestbook form.
std::string GuestbookBody(std::string_view boundary = kBoundary) {
  return Part("name", "Ann", boundary) + Part("email", "", boundary) +
         Part("message", "Hello\r\nthere -- see you\r\n-", boundary) + Closing(boundary);
}

TEST(FormPostBody, MissingOrUnusableLength) {
  const std::optional<std::string_view> lengths[] = {std::nullopt, "0", "abc", "-5", "", "  -0"};
  for (const auto& length : lengths) {
    Stream input = StreamOf("name=x");
    PostBody body = ReadPostBody(length, kType, ReaderOf(input.get()), kNoLimit);
    EXPECT_EQ(body.status, PostBodyStatus::kMissingLength) << length.value_or("(absent)");
    EXPECT_EQ(PostBodyFailureMessage(body.status, body.contentLength),
              "Error: POST contained no CONTENT_LENGTH value");
  }
}

TEST(FormPostBody, FailureMessages) {
  const struct {
    PostBodyStatus status;
    long length;
    const char* message;
  } cases[] = {
      {PostBodyStatus::kRead, 5, ""},
      {PostBodyStatus::kMissingType, 5, "Error: POST contained no CONTENT_TYPE value"},
      {PostBodyStatus::kOutOfMemory, 1099511627776L,
       "Error: Couldn't allocate 1099511627776 bytes for POST buffer"},
      {PostBodyStatus::kShortRead, 12, "Error: Couldn't read 12 bytes of CGI input from STDIN"},
  };
  for (const auto& c : cases) EXPECT_EQ(PostBodyFailureMessage(c.status, c.length), c.message);
}

// A body above the limit is refused by its CONTENT_LENGTH alone: not a byte
// is read for the form, and none is read afterwards to throw it away.
TEST(FormPostBody, ABodyAboveTheLimitIsNeitherReadNorDrained) {
  const struct {
    const char* length;
    PostBodyStatus status;
    long endsAt;  // where the input stands after the read and the drain
  } cases[] = {
      {"10", PostBodyStatus::kRead, 10},  // at the limit: taken
      {"11", PostBodyStatus::kTooLarge, 0},
      {"99999999999999999999999", PostBodyStatus::kTooLarge, 0},
  };
  for (const auto& c : cases) {
    Stream input = StreamOf("0123456789abcdef");
    PostBody body = ReadPostBody(c.length, kType, ReaderOf(input.get()), 10);
    EXPECT_EQ(body.status, c.status) << c.length;
    DiscardPostBody(c.length, body.bytesRead, ReaderOf(input.get()), 10);
    EXPECT_EQ(std::ftell(input.get()), c.endsAt) << c.length;
  }
  EXPECT_EQ(PostBodyFailureMessage(PostBodyStatus::kTooLarge, 300000000L, 1048576L),
            "Error: The form sent is too large: 300000000 bytes, where this guestbook takes at "
            "most 1048576");
}

TEST(FormPostBody, MissingTypeIsCheckedAfterLength) {
  Stream input = StreamOf("abc");
  PostBody body = ReadPostBody("3", std::nullopt, ReaderOf(input.get()), kNoLimit);
  EXPECT_EQ(body.status, PostBodyStatus::kMissingType);
  body = ReadPostBody(std::nullopt, std::nullopt, ReaderOf(input.get()), kNoLimit);
  EXPECT_EQ(body.status, PostBodyStatus::kMissingLength);
}

TEST(FormPostBody, ReadsExactlyContentLengthBytesUnchanged) {
  const std::string bytes("a\r\nb\x1a\0c\nrest", 12);
  Stream input = StreamOf(bytes);
  // Blanks and a sign are allowed.
  PostBody body = ReadPostBody(" +8", "text/plain", ReaderOf(input.get()), kNoLimit);
  ASSERT_EQ(body.status, PostBodyStatus::kRead);
  EXPECT_EQ(body.contentLength, 8);
  EXPECT_EQ(body.text, bytes.substr(0, 8));
  EXPECT_EQ(body.bytesRead, 8u);
  // The bytes after CONTENT_LENGTH stay in the stream.
  char rest[8] = {};
  EXPECT_EQ(std::fread(rest, 1, sizeof rest, input.get()), 4u);
  EXPECT_EQ(std::string(rest, 4), "rest");
}

TEST(FormPostBody, ShortBodyIsShortRead) {
  const struct {
    const char* length;
    long expected;
  } cases[] = {
      {"10", 10},
      {"1099511627776", 1099511627776L},           // 2^40: no buffer of that size is made
      {"99999999999999999999999", 9223372036854775807L},  // saturates like strtol
  };
  for (const auto& c : cases) {
    Stream input = StreamOf("abcd");
    PostBody body = ReadPostBody(c.length, kType, ReaderOf(input.get()), kNoLimit);
    EXPECT_EQ(body.status, PostBodyStatus::kShortRead) << c.length;
    EXPECT_EQ(body.contentLength, c.expected);
    EXPECT_TRUE(body.text.empty());
    EXPECT_EQ(body.bytesRead, 4u);  // what came before the end, for DiscardPostBody
    EXPECT_EQ(PostBodyFailureMessage(body.status, body.contentLength),
              "Error: Couldn't read " + std::to_string(c.expected) + " bytes of CGI input from STDIN");
  }
}

// The rest of a body is dropped up to CONTENT_LENGTH and never further: a
// web server may leave the input open after the body.
TEST(FormPostBody, DiscardStopsAtContentLength) {
  const struct {
    std::optional<std::string> length;
    long alreadyRead;
    long endsAt;
  } cases[] = {
      {"10", 0, 10},         // nothing read yet: the whole body goes
      {"10", 4, 10},         // the form reader took 4: the other 6 go
      {"10", 10, 10},        // all read: nothing more is taken
      {"100", 0, 12},        // the input ends early (a client that hung up)
      {std::nullopt, 0, 0},  // no length: nothing is read
      {"-5", 0, 0},
  };
  for (const auto& c : cases) {
    Stream input = StreamOf("0123456789ab");
    std::fseek(input.get(), c.alreadyRead, SEEK_SET);
    DiscardPostBody(c.length, static_cast<std::size_t>(c.alreadyRead), ReaderOf(input.get()),
                    kNoLimit);
    EXPECT_EQ(std::ftell(input.get()), c.endsAt)
        << c.length.value_or("(none)") << " " << c.alreadyRead;
  }
}

TEST(FormPostBody, ReadsABodyThatArrivesInPiecesThroughAPipe) {
  std::string expected;
  for (int i = 0; expected.size() < 200000; ++i) expected += "piece " + std::to_string(i) + "\r\n";
  expected.resize(200000);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::thread writer([&expected, fd = fds[1]] {
    for (std::size_t at = 0; at < expected.size();) {
      std::size_t piece = std::min<std::size_t>(1500, expected.size() - at);
      ssize_t written = write(fd, expected.data() + at, piece);
      if (written <= 0) break;
      at += static_cast<std::size_t>(written);
      if (at % 30000 < 1500) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (write(fd, "trailing", 8) != 8) ADD_FAILURE() << "the pipe took no trailing bytes";
    close(fd);
  });
  Stream input(fdopen(fds[0], "rb"), &std::fclose);
  PostBody body =
      ReadPostBody(std::to_string(expected.size()), kType, ReaderOf(input.get()), kNoLimit);
  writer.join();
  ASSERT_EQ(body.status, PostBodyStatus::kRead);
  EXPECT_EQ(body.text.size(), expected.size());
  EXPECT_TRUE(body.text == expected);
}

TEST(FormBoundary, TakenLiterallyAfterTheFirstEquals) {
  const struct {
    std::optional<std::string_view> type;
    std::string expected;
  } cases[] = {
      {std::nullopt, ""},
      {"multipart/form-data", ""},
      {"multipart/form-data; boundary=AaB03x", "AaB03x"},
      {"multipart/form-data; boundary=\"AaB03x\"", "\"AaB03x\""},
      {"multipart/form-data; boundary=a=b; charset=utf-8", "a=b; charset=utf-8"},
      {"multipart/form-data; boundary=", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetMultipartBoundary(c.type), c.expected);
  std::string longType = "x=" + std::string(300, 'b');
  EXPECT_EQ(GetMultipartBoundary(longType), std::string(256, 'b'));
}

TEST(FormField, FieldsOfABrowserBody) {
  const std::string body = GuestbookBody();
  const struct {
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"name", "Ann"},
      {"email", ""},  // sent empty: found and empty
      {"message", "Hello\r\nthere -- see you\r\n-"},  // the last field ends at the closing line
      {"MESSAGE", "Hello\r\nthere -- see you\r\n-"},  // names compare without case
      {"mess", std::nullopt},  // the beginning of another name
      {"sig", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFormField(body, kBoundary, c.name), c.expected) << c.name;
}

TEST(FormField, HeaderForms) {
  const struct {
    std::string body;
    const char* name;
    std::optional<std::string> expected;
  } cases[] = {
      {"--AaB03x\r\nCONTENT-DISPOSITION: FORM-DATA; NAME=\"NAME\"\r\n\r\nAnn\r\n--AaB03x--", "name",
       "Ann"},
      {"--AaB03x\r\nContent-Disposition: form-data; name=email\r\n\r\na@b.c\r\n--AaB03x--", "email",
       "a@b.c"},
      // The quoted header is preferred wherever it stands.
      {"Content-Disposition: form-data; name=x\r\n\r\nbare\r\n--AaB03x\r\n"
       "Content-Disposition: form-data; name=\"x\"\r\n\r\nquoted\r\n--AaB03x--",
       "x", "quoted"},
      // Line ends after the header are skipped once each, in the order CR LF CR LF.
      {"Content-Disposition: form-data; name=\"x\"\n\n\nv\r\n--AaB03x", "x", "\nv"},
      {"Content-Disposition: form-data; name=\"x\"\n\r\rv\r\n--AaB03x", "x", "\rv"},
      {"Content-Disposition: form-data; name=\"x\"\r\n\r\n\r\nv\r\n--AaB03x", "x", "\r\nv"},
      {"Content-Disposition: form-data; name=\"x\"v\r\n--AaB03x", "x", "v"},
      // Further text on the header line and further header lines become the value.
      {"Content-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\n"
       "Content-Type: text/plain\r\n\r\nDATA\r\n--AaB03x--",
       "f", "; filename=\"a.txt\"\r\nContent-Type: text/plain\r\n\r\nDATA"},
      // The delimiter compares without case, and a line without dashes also ends the value.
      {"Content-Disposition: form-data; name=\"x\"\r\n\r\nv\r\n--aab03X--", "x", "v"},
      {"Content-Disposition: form-data; name=\"x\"\r\n\r\nv\r\nAaB03x", "x", "v"},
      {"Content-Disposition: form-data; name=\"x\"\r\n\r\nv\r\n-AaB03x", "x", std::nullopt},
      {"Content-Disposition: form-data; name=\"x\"\r\n\r\nv", "x", std::nullopt},
      // A url-encoded body has no fields.
      {"name=x&email=y", "name", std::nullopt},
      {"name=x&email=y", "email", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFormField(c.body, kBoundary, c.name), c.expected) << c.body;
}

TEST(FormField, QuotedBoundaryIsTakenLiterally) {
  std::string boundary = GetMultipartBoundary("multipart/form-data; boundary=\"AaB03x\"");
  EXPECT_EQ(GetFormField(GuestbookBody(), boundary, "name"), std::nullopt);
}

TEST(FormField, LongBoundariesAreLeftOutOfTheDelimiter) {
  const std::string longest(kMaxDelimiterBoundary, 'b');
  const std::string tooLong(kMaxDelimiterBoundary + 1, 'b');
  const std::string value = "a\r\n--b";  // ends the value only when the boundary is left out
  EXPECT_EQ(GetFormField(Part("x", value, longest) + Closing(longest), longest, "x"), value);
  EXPECT_EQ(GetFormField(Part("x", value, tooLong) + Closing(tooLong), tooLong, "x"), "a");
  EXPECT_EQ(GetFormField(Part("x", value, "") + Closing(""), "", "x"), "a");
}

TEST(FormField, LongFieldNames) {
  const std::string longest(kMaxFieldName, 'n');
  const std::string tooLong(kMaxFieldName + 1, 'n');
  const std::string body = Part(longest, "1") + Part(tooLong, "2") + Closing();
  EXPECT_EQ(GetFormField(body, kBoundary, longest), "1");
  EXPECT_EQ(GetFormField(body, kBoundary, tooLong), std::nullopt);
}

TEST(FormField, BodyEndsAtItsFirstNul) {
  const std::string nulInValue =
      Part("name", "Ann") + Part("message", std::string("He\0llo", 6)) + Part("email", "e") + Closing();
  EXPECT_EQ(GetFormField(nulInValue, kBoundary, "name"), "Ann");
  EXPECT_EQ(GetFormField(nulInValue, kBoundary, "message"), std::nullopt);
  EXPECT_EQ(GetFormField(nulInValue, kBoundary, "email"), std::nullopt);

  const std::string nulBetween = Part("name", "Ann") + "--AaB03x\r\n" + std::string(1, '\0') +
                                 "Content-Disposition: form-data; name=\"email\"\r\n\r\ne\r\n" + Closing();
  EXPECT_EQ(GetFormField(nulBetween, kBoundary, "name"), "Ann");
  EXPECT_EQ(GetFormField(nulBetween, kBoundary, "email"), std::nullopt);
}

// Large bodies: a 10 MB field and a thousand parts are taken without a search
// that starts over for every position.
TEST(FormField, LargeBodies) {
  const std::string big(10 * 1024 * 1024, 'x');
  const std::string bigBody = Part("name", "Ann") + Part("message", big) + Closing();
  EXPECT_TRUE(GetFormField(bigBody, kBoundary, "message") == big);
  EXPECT_EQ(GetFormField(bigBody, kBoundary, "email"), std::nullopt);

  std::string manyParts;
  for (int i = 0; i < 1000; ++i) manyParts += Part("f" + std::to_string(i), std::to_string(i * 7));
  manyParts += Closing();
  for (int i = 0; i < 1000; i += 111) {
    EXPECT_EQ(GetFormField(manyParts, kBoundary, "f" + std::to_string(i)), std::to_string(i * 7));
  }
}

}  // namespace
}  // namespace vellumo
