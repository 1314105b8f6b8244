#pragma once
// The answer being written. Every page, header line and message of one
// request goes through the request's Output, which collects the small pieces
// a page is made of and hands them to its sink in a few large writes:
// standard output when the program runs once per request, the connection's
// stream in a FastCGI worker. An Output without a sink keeps everything, for
// the unit tests of the renderers.
#include <functional>
#include <string>
#include <string_view>

#include "text/format.h"

namespace vellumo {

// Where the bytes of an answer go. write takes the next bytes; flush hands
// over what was written (after the header lines, and at the points where a
// page must reach the client before more work).
struct OutputSink {
  std::function<void(std::string_view)> write;
  std::function<void()> flush;
};

class Output {
 public:
  Output() = default;
  explicit Output(OutputSink sink) : sink_(std::move(sink)), keep_(false) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  void Emit(std::string_view text);

  // Formats straight into what is being emitted.
  void EmitFormatList(std::string_view format, std::initializer_list<FormatArg> args);
  template <class... Args>
  void EmitFormat(std::string_view format, const Args&... args) {
    EmitFormatList(format, {FormatArg(args)...});
  }

  // Copies the bytes of a file into the answer unchanged; false when the
  // file cannot be opened (nothing is emitted then).
  bool EmitFile(const std::string& path);

  // Hands what has been emitted to the sink now.
  void Flush();

  // Everything emitted, for an Output without a sink.
  const std::string& text() const { return pending_; }

  // Whether the pages printed from here on start with header lines: the
  // answer has none yet. Off once a page printed them and another page
  // follows in the same answer (an error before the administration view).
  bool sendHeader = true;

  // The closing tags of a page left open for what may follow it in the
  // same answer (the form after an error page's message); printed by
  // render/page.h's FinishAnswer at the answer's end, or by what follows.
  std::string pageEnd;

 private:
  void WriteIfLarge();

  OutputSink sink_;
  bool keep_ = true;
  std::string pending_;
};

}  // namespace vellumo
