#include "text/output.h"

#include <cstdio>

namespace vellumo {
namespace {
std::string* gCapture = nullptr;
}

void Emit(std::string_view text) {
  if (gCapture != nullptr) {
    gCapture->append(text);
    return;
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stdout);
}

void FlushOutput() {
  if (gCapture == nullptr) std::fflush(stdout);
}

OutputCapture::OutputCapture() : previous_(gCapture) { gCapture = &captured_; }
OutputCapture::~OutputCapture() { gCapture = previous_; }

}  // namespace vellumo
