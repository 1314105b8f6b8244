#pragma once
// The POST body and the multipart form fields in it. Every form of the program
// is posted as multipart/form-data; the body is read once from standard input
// and single fields are then taken from it by name. Nothing here knows what a
// field means, and nothing here prints: a failure comes back as a status for
// the request driver to show with PostBodyFailureMessage.
#include <optional>
#include <string>
#include <string_view>

#include "cgi/cgi_request.h"

namespace vellumo {

// The boundary is cut to this many characters.
constexpr std::size_t kMaxBoundary = 256;
// A boundary longer than this is left out of the delimiter searches.
constexpr std::size_t kMaxDelimiterBoundary = 251;
// A field name longer than this is never found.
constexpr std::size_t kMaxFieldName = 2046;

enum class PostBodyStatus {
  kRead,           // the body holds CONTENT_LENGTH bytes
  kMissingLength,  // CONTENT_LENGTH absent, not a number, zero or negative
  kMissingType,    // CONTENT_TYPE absent
  kOutOfMemory,    // the buffer could not grow to hold what arrived
  kShortRead,      // standard input ended before CONTENT_LENGTH bytes
  kTooLarge,       // CONTENT_LENGTH above the limit: nothing was read
};

struct PostBody {
  PostBodyStatus status = PostBodyStatus::kMissingLength;
  long contentLength = 0;     // CONTENT_LENGTH as read, for the failure messages
  std::string text;           // exactly the bytes read; empty after a failure
  std::size_t bytesRead = 0;  // taken from input, whatever the status
};

// Reads CONTENT_LENGTH bytes of the request body from the request's body
// reader. contentLength and contentType are the values of the CGI
// variables, nothing when a variable is absent. Bytes after CONTENT_LENGTH are
// left in the stream. A CONTENT_LENGTH above maxBytes is refused before a
// byte is read (kTooLarge), so a huge body never costs its size in memory.
PostBody ReadPostBody(std::optional<std::string_view> contentLength,
                      std::optional<std::string_view> contentType, const BodyReader& input,
                      long maxBytes);

// Reads and drops what is left of the request body once the answer is out:
// up to CONTENT_LENGTH bytes in all, counting the alreadyRead ones, and
// never more, since a web server need not end the input after the body.
// Stops early at the end of input (a client that hung up). A body whose
// CONTENT_LENGTH is above maxBytes is left unread: it was refused for its
// size, and reading it to its end could take any time at all.
void DiscardPostBody(std::optional<std::string_view> contentLength, std::size_t alreadyRead,
                     const BodyReader& input, long maxBytes);

// The error-page message of a failed read, with the CONTENT_LENGTH value
// and the limit inserted where the message names them; empty for kRead.
std::string PostBodyFailureMessage(PostBodyStatus status, long contentLength, long maxBytes = 0);

// Everything after the first '=' of CONTENT_TYPE, taken literally (quotes
// included), cut to kMaxBoundary characters; empty when the variable is absent
// or holds no '='.
std::string GetMultipartBoundary(std::optional<std::string_view> contentType);

// The value of the named field: nothing when the field is not found, an empty
// text when it was sent empty. The body counts as text up to its first NUL.
std::optional<std::string> GetFormField(std::string_view body, std::string_view boundary,
                                        std::string_view name);

}  // namespace vellumo
