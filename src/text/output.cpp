#include "text/output.h"

#include <cstdio>

namespace vellumo {
namespace {
std::string* gCapture = nullptr;

// What has been emitted and not yet handed to standard output. A page is
// put together from hundreds of small pieces; they leave in a few large
// writes instead of one library call each.
std::string& Pending() {
  static std::string pending;
  return pending;
}
constexpr std::size_t kPendingLimit = 64 * 1024;

void WritePending() {
  std::string& pending = Pending();
  if (!pending.empty()) std::fwrite(pending.data(), 1, pending.size(), stdout);
  pending.clear();
}

}  // namespace

void Emit(std::string_view text) {
  if (gCapture != nullptr) {
    gCapture->append(text);
    return;
  }
  std::string& pending = Pending();
  pending.append(text);
  if (pending.size() >= kPendingLimit) WritePending();
}

void EmitFormatList(std::string_view format, std::initializer_list<FormatArg> args) {
  if (gCapture != nullptr) {
    FormatInto(*gCapture, format, args);
    return;
  }
  std::string& pending = Pending();
  FormatInto(pending, format, args);
  if (pending.size() >= kPendingLimit) WritePending();
}

bool EmitFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    Emit(std::string_view(buffer, n));
  }
  std::fclose(file);
  return true;
}

void FlushOutput() {
  if (gCapture != nullptr) return;
  WritePending();
  std::fflush(stdout);
}

OutputCapture::OutputCapture() : previous_(gCapture) { gCapture = &captured_; }
OutputCapture::~OutputCapture() { gCapture = previous_; }

}  // namespace vellumo
