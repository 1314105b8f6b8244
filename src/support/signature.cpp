#include "support/signature.h"

#include <algorithm>

#include "support/random.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kSignatureDate = "Ymd";
constexpr std::size_t kSignatureBytes = 8;

// The generator is seeded afresh for every signature, so that the key bytes
// of making and of checking are the same sequence.
RandomSource SeededFromKey(std::string_view signatureKey) {
  RandomSource random;
  random.RandSeed(static_cast<std::uint32_t>(TextSum(signatureKey)));
  return random;
}

}  // namespace

std::string MakePostSignature(TimeValue time, std::string_view signatureKey) {
  RandomSource random = SeededFromKey(signatureKey);
  const std::string date = FormatTime(kSignatureDate, time);
  std::string bytes(kSignatureBytes, '\0');
  date.copy(bytes.data(), std::min(date.size(), kSignatureBytes));
  ScrambleBytes(random, bytes);
  // All eight bytes are encoded, a scrambled 0 byte among them as "00".
  return HexEncode(bytes);
}

bool CheckPostSignature(std::string_view text, std::string_view signatureKey) {
  return CheckPostSignatureAt(text, signatureKey, CurrentTime());
}

// The unscrambled bytes are read as text, up to the first 0 byte: a pair of
// digits beyond the sixteen counts only when it unscrambles to 0.
bool CheckPostSignatureAt(std::string_view text, std::string_view signatureKey, TimeValue now) {
  RandomSource random = SeededFromKey(signatureKey);
  const std::string date = FormatTime(kSignatureDate, now);
  std::string bytes = HexDecode(text);
  if (bytes.empty()) return false;
  UnscrambleBytes(random, bytes);
  return BoundedText(bytes, bytes.size()) == date;
}

}  // namespace vellumo
