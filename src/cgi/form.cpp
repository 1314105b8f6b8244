#include "cgi/form.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <new>

#include "text/format.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The body is read in pieces of at most this size, and the buffer grows only
// by what has arrived: a CONTENT_LENGTH far beyond the real body costs no
// memory, and a body that a web server passes through a pipe in small pieces
// is still read whole.
constexpr std::size_t kReadPiece = 64 * 1024;

struct FailureText {
  PostBodyStatus status;
  std::string_view format;
};

constexpr std::array<FailureText, 5> kFailureTexts = {{
    {PostBodyStatus::kMissingLength, "Error: POST contained no CONTENT_LENGTH value"},
    {PostBodyStatus::kMissingType, "Error: POST contained no CONTENT_TYPE value"},
    {PostBodyStatus::kOutOfMemory, "Error: Couldn't allocate %li bytes for POST buffer"},
    {PostBodyStatus::kShortRead, "Error: Couldn't read %li bytes of CGI input from STDIN"},
    {PostBodyStatus::kTooLarge,
     "Error: The form sent is too large: %li bytes, where this guestbook takes at most %li"},
}};

// The part header is looked for with the name in quotes first, then without.
constexpr std::array<std::string_view, 2> kPartHeaders = {
    "Content-Disposition: form-data; name=\"%s\"",
    "Content-Disposition: form-data; name=%s",
};

// What may stand between the part header and the value, each skipped once and
// only when present, in this order.
constexpr std::string_view kHeaderLineEnds = "\r\n\r\n";

// The value ends at the boundary line; a client that leaves out the two dashes
// is still understood.
constexpr std::array<std::string_view, 2> kDelimiterStarts = {"\r\n--", "\r\n"};

// CONTENT_LENGTH reads like strtol: leading blanks and a sign are allowed and
// reading stops at the first character that is not a digit.
long ReadContentLength(std::string_view value) {
  std::string text(value);
  return std::strtol(text.c_str(), nullptr, 10);
}

PostBodyStatus ReadInPieces(const BodyReader& input, std::size_t wanted, std::string& body) {
  try {
    while (body.size() < wanted) {
      std::size_t had = body.size();
      std::size_t piece = std::min(kReadPiece, wanted - had);
      body.resize(had + piece);
      std::size_t got = input ? input(&body[had], piece) : 0;
      body.resize(had + got);
      if (got == 0) return PostBodyStatus::kShortRead;
    }
  } catch (const std::bad_alloc&) {
    return PostBodyStatus::kOutOfMemory;
  }
  return PostBodyStatus::kRead;
}

// Case-insensitive first occurrence of needle at or after from.
std::optional<std::size_t> FindFrom(std::string_view text, std::string_view needle,
                                    std::size_t from) {
  std::size_t at = FindNoCase(text.substr(from), needle);
  if (at == std::string_view::npos) return std::nullopt;
  return from + at;
}

std::optional<std::size_t> FindValueStart(std::string_view text, std::string_view name) {
  for (std::string_view format : kPartHeaders) {
    std::string header = Format(format, name);
    std::optional<std::size_t> at = FindFrom(text, header, 0);
    if (!at) continue;
    std::size_t start = *at + header.size();
    for (char c : kHeaderLineEnds) {
      if (start < text.size() && text[start] == c) ++start;
    }
    return start;
  }
  return std::nullopt;
}

std::optional<std::size_t> FindValueEnd(std::string_view text, std::string_view boundary,
                                        std::size_t start) {
  std::string_view appended = boundary.size() <= kMaxDelimiterBoundary ? boundary : "";
  for (std::string_view delimiterStart : kDelimiterStarts) {
    std::string delimiter = std::string(delimiterStart) + std::string(appended);
    std::optional<std::size_t> end = FindFrom(text, delimiter, start);
    if (end) return end;
  }
  return std::nullopt;
}

}  // namespace

PostBody ReadPostBody(std::optional<std::string_view> contentLength,
                      std::optional<std::string_view> contentType, const BodyReader& input,
                      long maxBytes) {
  PostBody body;
  body.contentLength = contentLength ? ReadContentLength(*contentLength) : 0;
  if (body.contentLength <= 0) {
    body.status = PostBodyStatus::kMissingLength;
  } else if (body.contentLength > maxBytes) {
    body.status = PostBodyStatus::kTooLarge;
  } else if (!contentType) {
    body.status = PostBodyStatus::kMissingType;
  } else {
    body.status = ReadInPieces(input, static_cast<std::size_t>(body.contentLength), body.text);
  }
  body.bytesRead = body.text.size();
  if (body.status != PostBodyStatus::kRead) std::string().swap(body.text);
  return body;
}

void DiscardPostBody(std::optional<std::string_view> contentLength, std::size_t alreadyRead,
                     const BodyReader& input, long maxBytes) {
  const long length = contentLength ? ReadContentLength(*contentLength) : 0;
  if (length <= 0 || length > maxBytes || static_cast<std::size_t>(length) <= alreadyRead) return;
  std::size_t left = static_cast<std::size_t>(length) - alreadyRead;
  std::array<char, 4096> piece;
  while (left > 0) {
    std::size_t got = input ? input(piece.data(), std::min(piece.size(), left)) : 0;
    if (got == 0) return;
    left -= got;
  }
}

std::string PostBodyFailureMessage(PostBodyStatus status, long contentLength, long maxBytes) {
  for (const FailureText& failure : kFailureTexts) {
    if (failure.status == status) return Format(failure.format, contentLength, maxBytes);
  }
  return std::string();
}

std::string GetMultipartBoundary(std::optional<std::string_view> contentType) {
  if (!contentType) return std::string();
  std::size_t equals = contentType->find('=');
  if (equals == std::string_view::npos) return std::string();
  return std::string(contentType->substr(equals + 1, kMaxBoundary));
}

std::optional<std::string> GetFormField(std::string_view body, std::string_view boundary,
                                        std::string_view name) {
  if (name.size() > kMaxFieldName) return std::nullopt;
  std::string_view text = body.substr(0, body.find('\0'));
  std::optional<std::size_t> start = FindValueStart(text, name);
  if (!start) return std::nullopt;
  std::optional<std::size_t> end = FindValueEnd(text, boundary, *start);
  if (!end) return std::nullopt;
  return std::string(text.substr(*start, *end - *start));
}

}  // namespace vellumo
