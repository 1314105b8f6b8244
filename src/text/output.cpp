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
  if (gCapture == nullptr) std::fflush(stdout);
}

OutputCapture::OutputCapture() : previous_(gCapture) { gCapture = &captured_; }
OutputCapture::~OutputCapture() { gCapture = previous_; }

}  // namespace vellumo
