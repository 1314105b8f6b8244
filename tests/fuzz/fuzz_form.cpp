// The POST body. The input is the request as the program meets it: the first
// line is CONTENT_TYPE, the second CONTENT_LENGTH (a variable is absent when
// its line is), and the rest is what standard input delivers. The body is
// read from that stream as posting and the administration forms read it,
// and every field the program asks for is taken from it.
#include <array>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cgi/form.h"
#include "fuzz_input.h"
#include "text/text.h"

namespace {

using vellumo::fuzz::InputText;
using vellumo::fuzz::TakeLine;

// The guestbook form, the list editors and the setup form.
constexpr std::array<std::string_view, 19> kProgramFields = {
    "name", "email", "message", "text", "ac", "al", "ah", "sf",  "bh",  "sl",
    "si",   "tw",    "rp",      "sa",   "bt", "hu", "cs", "aif", "sif",
};

// Small enough that inputs reach the refusal of a body too large as well as
// the reading of one that is taken.
constexpr long kBodyLimit = 4096;

// A field's value is a piece of the body's text, and it never runs over the
// delimiter line that ends it.
void CheckField(std::string_view text, const std::string& boundary, const std::string& value) {
  FUZZ_CHECK(value.size() <= text.size());
  FUZZ_CHECK(text.find(value) != std::string_view::npos);
  if (boundary.size() <= vellumo::kMaxDelimiterBoundary) {
    FUZZ_CHECK(vellumo::FindNoCase(value, "\r\n--" + boundary) == std::string_view::npos);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  std::string_view line;
  std::optional<std::string_view> contentType;
  std::optional<std::string_view> contentLength;
  if (TakeLine(input, line)) contentType = line;
  if (contentType && TakeLine(input, line)) contentLength = line;
  const std::string_view stream = contentLength ? input : std::string_view();

  // The body arrives in pieces of at most 7 bytes, as from a slow client,
  // and then the input ends.
  std::string_view left = stream;
  const vellumo::BodyReader reader = [&left](char* buffer, std::size_t size) {
    const std::size_t count = std::min({size, left.size(), std::size_t{7}});
    std::copy_n(left.data(), count, buffer);
    left.remove_prefix(count);
    return count;
  };
  vellumo::PostBody body = vellumo::ReadPostBody(contentLength, contentType, reader, kBodyLimit);
  FUZZ_CHECK(body.bytesRead <= stream.size());
  if (body.status == vellumo::PostBodyStatus::kTooLarge) FUZZ_CHECK(body.bytesRead == 0);
  if (body.status == vellumo::PostBodyStatus::kRead) {
    FUZZ_CHECK(body.contentLength > 0 && body.contentLength <= kBodyLimit);
    FUZZ_CHECK(body.text == stream.substr(0, static_cast<std::size_t>(body.contentLength)));
  } else {
    FUZZ_CHECK(body.text.empty());
    FUZZ_CHECK(!vellumo::PostBodyFailureMessage(body.status, body.contentLength, kBodyLimit).empty());
  }
  vellumo::DiscardPostBody(contentLength, body.bytesRead, reader, kBodyLimit);

  const std::string boundary = vellumo::GetMultipartBoundary(contentType);
  FUZZ_CHECK(boundary.size() <= vellumo::kMaxBoundary);
  // Fields are taken from the body read or, when the read failed, from the
  // whole stream, so that every input exercises the field parser.
  const std::string_view text =
      body.status == vellumo::PostBodyStatus::kRead ? std::string_view(body.text) : stream;
  const std::string_view shown = text.substr(0, text.find('\0'));
  for (std::string_view name : kProgramFields) {
    std::optional<std::string> value = vellumo::GetFormField(text, boundary, name);
    if (value) CheckField(shown, boundary, *value);
  }
  return 0;
}
