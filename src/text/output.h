#pragma once
// The response channel. Every page, header line and message leaves through
// Emit, which writes to standard output; the unit tests capture it instead.
#include <string>
#include <string_view>

#include "text/format.h"

namespace vellumo {

void Emit(std::string_view text);

// Formats straight into what is being emitted.
void EmitFormatList(std::string_view format, std::initializer_list<FormatArg> args);

template <class... Args>
void EmitFormat(std::string_view format, const Args&... args) {
  EmitFormatList(format, {FormatArg(args)...});
}

// Copies the bytes of a file into the response unchanged; false when the
// file cannot be opened (nothing is emitted then).
bool EmitFile(const std::string& path);

// Hands what has been emitted to the web server now (after header lines and
// at the points where a page must reach the client before more work).
void FlushOutput();

// While one of these lives, Emit appends to it instead of writing to standard
// output. Used by the unit tests of the renderers.
class OutputCapture {
 public:
  OutputCapture();
  ~OutputCapture();
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;
  const std::string& text() const { return captured_; }

 private:
  std::string captured_;
  std::string* previous_;
};

}  // namespace vellumo
