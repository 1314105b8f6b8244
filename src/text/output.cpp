#include "text/output.h"

#include <cstdio>

namespace vellumo {
namespace {

// A page is put together from hundreds of small pieces; they leave in writes
// of about this size instead of one call each.
constexpr std::size_t kPendingLimit = 64 * 1024;

}  // namespace

void Output::WriteIfLarge() {
  if (keep_ || pending_.size() < kPendingLimit) return;
  if (sink_.write) sink_.write(pending_);
  pending_.clear();
}

void Output::Emit(std::string_view text) {
  pending_.append(text);
  WriteIfLarge();
}

void Output::EmitFormatList(std::string_view format, std::initializer_list<FormatArg> args) {
  FormatInto(pending_, format, args);
  WriteIfLarge();
}

bool Output::EmitFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[8192];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
    Emit(std::string_view(buffer, n));
  }
  std::fclose(file);
  return true;
}

void Output::Flush() {
  if (keep_) return;
  if (!pending_.empty() && sink_.write) sink_.write(pending_);
  pending_.clear();
  if (sink_.flush) sink_.flush();
}

}  // namespace vellumo
