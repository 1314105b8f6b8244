#include "text/line_reader.h"

namespace vellumo {
namespace {

constexpr int kLineFeed = '\n';
constexpr int kCarriageReturn = '\r';
constexpr int kTab = '\t';
constexpr int kDiscardStopByte = 0xFF;

bool EndsDiscarding(int c) { return c == kLineFeed || c == kDiscardStopByte || c == EOF; }

// Throws away the rest of an over-long line; returns the byte that stopped
// it, or kRunawayLine when the rest runs on past the bound.
int DiscardRestOfLine(std::FILE* file) {
  for (long discarded = 0; discarded < kMaxDiscardedBytes; ++discarded) {
    int c = std::getc(file);
    if (EndsDiscarding(c)) return c;
  }
  return kRunawayLine;
}

}  // namespace

int fgetstr(std::string& buffer, int maxLength, std::FILE* file, int tabWidth, bool discardRest) {
  buffer.clear();
  const std::size_t limit = maxLength > 0 ? static_cast<std::size_t>(maxLength) : 0;
  int c = EOF;
  while (buffer.size() < limit) {
    c = std::getc(file);
    if (c == EOF || c == kLineFeed) break;
    if (c == kCarriageReturn) continue;
    if (c == kTab && tabWidth >= 1) {
      std::size_t room = limit - buffer.size();
      buffer.append(room < static_cast<std::size_t>(tabWidth) ? room : tabWidth, ' ');
      continue;
    }
    buffer += static_cast<char>(c);
  }
  if (discardRest && c != kLineFeed) c = DiscardRestOfLine(file);
  if (c == EOF && !buffer.empty()) return kLineFeed;
  return c;
}

void SkipRunawayLine(std::FILE* file) {
  while (!EndsDiscarding(std::getc(file))) {
  }
}

}  // namespace vellumo
