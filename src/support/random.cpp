// The Mersenne Twister is the standard MT19937, so its sequences can be
// checked against the published reference outputs. The runtime generator is
// the program's own rather than the C library's rand(): the post signature is
// scrambled with it, and a signature made by one build must check in another
// whatever C library each was linked with. It is the classic linear
// congruential generator (next = next * 1103515245 + 12345, value =
// (next / 65536) % 32768), started from 1 like rand() when nobody seeds it.
#include "support/random.h"

#include <array>
#include <cstddef>
#include <utility>

#include "platform/clock.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::size_t kMtWords = RandomSource::kMtWords;
constexpr std::size_t kMtShift = 397;
constexpr std::uint32_t kMtMatrix = 0x9908b0dfU;
constexpr std::uint32_t kMtUpperBit = 0x80000000U;
constexpr std::uint32_t kMtLowerBits = 0x7fffffffU;
constexpr std::uint32_t kMtSeedMultiplier = 1812433253U;

constexpr std::uint32_t kRandMultiplier = 1103515245U;
constexpr std::uint32_t kRandIncrement = 12345U;
constexpr std::uint32_t kRandMax = 32767;

std::uint32_t SeedOrClock(std::uint32_t seed) {
  return seed != 0 ? seed : static_cast<std::uint32_t>(CurrentMilliseconds());
}

void MtRegenerate(RandomSource::MtState& mt) {
  for (std::size_t i = 0; i < kMtWords; ++i) {
    const std::uint32_t y = (mt.words[i] & kMtUpperBit) | (mt.words[(i + 1) % kMtWords] & kMtLowerBits);
    mt.words[i] = mt.words[(i + kMtShift) % kMtWords] ^ (y >> 1) ^ ((y & 1U) != 0 ? kMtMatrix : 0U);
  }
  mt.index = 0;
}

}  // namespace

std::uint32_t RandomSource::MtNext() {
  if (!mt_.seeded) MtSeed(0);
  if (mt_.index >= kMtWords) MtRegenerate(mt_);
  std::uint32_t y = mt_.words[mt_.index++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9d2c5680U;
  y ^= (y << 15) & 0xefc60000U;
  y ^= y >> 18;
  return y;
}

int RandomSource::RandNext() {
  randNext_ = randNext_ * kRandMultiplier + kRandIncrement;
  return static_cast<int>((randNext_ / 65536U) % (kRandMax + 1));
}

namespace {

// A draw from low to high by the generator the caller chose.
int Draw(RandomSource& random, bool useMersenneTwister, int low, int high) {
  if (!useMersenneTwister) return random.RandRange(low, high);
  return static_cast<int>(
      random.MtRandomRange(static_cast<std::uint32_t>(low), static_cast<std::uint32_t>(high)));
}

constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
constexpr std::string_view kLowerHexDigits = "0123456789abcdef";

char DigitOf(std::string_view digits, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < digits.size() ? digits[static_cast<std::size_t>(index)] : '0';
}

// Mode 4 and every unknown mode: the kind (upper-case letter, lower-case
// letter, digit) is always chosen by the runtime generator.
char AnyLetterOrDigit(RandomSource& r, bool mt) {
  const int kind = r.RandRange(0, 2);
  if (kind == 2) return static_cast<char>(Draw(r, mt, '0', '9'));
  const char letter = static_cast<char>(Draw(r, mt, 'A', 'Z'));
  return kind == 1 ? ToLowerAscii(letter) : letter;
}

char PrintableCharacter(RandomSource& r, bool mt) {
  if (!mt) return static_cast<char>(r.RandRange(33, 127));
  int c = Draw(r, mt, 33, 126);
  while (c == '`') c = Draw(r, mt, 33, 126);
  return static_cast<char>(c);
}

using CharacterRule = char (*)(RandomSource& r, bool mt);

// One rule per mode, indexed by the mode.
constexpr std::array<CharacterRule, 14> kCharacterRules = {{
    /* 0 */ [](RandomSource& r, bool mt) {
      const char letter = static_cast<char>(Draw(r, mt, 'A', 'Z'));
      return Draw(r, mt, 0, 1) == 1 ? ToLowerAscii(letter) : letter;
    },
    /* 1 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, 'a', 'z')); },
    /* 2 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, 'A', 'Z')); },
    /* 3 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, '0', '9')); },
    /* 4 */ AnyLetterOrDigit,
    /* 5 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, 0, 255)); },
    /* 6 */ [](RandomSource& r, bool mt) { return DigitOf(kUpperHexDigits, Draw(r, mt, 0, 15)); },
    /* 7 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, '0', '1')); },
    /* 8: "0" three times as likely */
    [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, '0', Draw(r, mt, '0', '1'))); },
    /* 9: "1" three times as likely */
    [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, '1', Draw(r, mt, '0', '1'))); },
    /* 10 */ [](RandomSource& r, bool mt) { return DigitOf(kLowerHexDigits, Draw(r, mt, 0, 15)); },
    /* 11 */ PrintableCharacter,
    /* 12 */ [](RandomSource& r, bool mt) {
      const char digit = DigitOf(kUpperHexDigits, Draw(r, mt, 0, 15));
      return Draw(r, mt, 0, 1) == 1 ? ToUpperAscii(digit) : ToLowerAscii(digit);
    },
    /* 13 */ [](RandomSource& r, bool mt) { return static_cast<char>(Draw(r, mt, '0', '7')); },
}};

void XorWithKeyBytes(RandomSource& random, std::string& bytes) {
  for (char& byte : bytes) {
    const int key = random.RandBelow(127) + 1;
    byte = static_cast<char>(static_cast<unsigned char>(byte) ^ static_cast<unsigned char>(key));
  }
}

// The value of a hex digit of either case; 0 for anything else.
int HexDigitValue(char c) {
  const std::size_t at = kUpperHexDigits.find(ToUpperAscii(c));
  return at == std::string_view::npos ? 0 : static_cast<int>(at);
}

bool IsTextByte(char c) { return c != '\0' && static_cast<unsigned char>(c) < 128; }

}  // namespace

void RandomSource::MtSeed(std::uint32_t seed) {
  mt_.words[0] = SeedOrClock(seed);
  for (std::size_t i = 1; i < kMtWords; ++i) {
    const std::uint32_t previous = mt_.words[i - 1];
    mt_.words[i] = kMtSeedMultiplier * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
  }
  mt_.index = kMtWords;
  mt_.seeded = true;
}

std::uint32_t RandomSource::MtRandomRange(std::uint32_t low, std::uint32_t high) {
  if (low > high) std::swap(low, high);
  if (low == high) return low;
  const std::uint32_t span = high - low + 1U;
  // The full 32-bit span wraps to 0: every output is already in range.
  return span == 0 ? MtNext() : low + MtNext() % span;
}

void RandomSource::RandSeed(std::uint32_t seed) { randNext_ = SeedOrClock(seed); }

int RandomSource::RandRange(int low, int high) {
  if (low > high) std::swap(low, high);
  if (low == high) return low;
  const long long span = static_cast<long long>(high) - low + 1;
  return static_cast<int>(low + RandNext() % span);
}

int RandomSource::RandBelow(int n) {
  const int value = RandNext();
  return n == 0 ? value : value % n;
}

std::string RandomString(RandomSource& random, int length, int mode, bool useMersenneTwister) {
  std::string text;
  if (length < 1) return text;
  const bool known = mode >= 0 && static_cast<std::size_t>(mode) < kCharacterRules.size();
  const CharacterRule rule = known ? kCharacterRules[static_cast<std::size_t>(mode)] : AnyLetterOrDigit;
  text.reserve(static_cast<std::size_t>(length));
  for (int i = 0; i < length; ++i) text += rule(random, useMersenneTwister);
  return text;
}

void ScrambleBytes(RandomSource& random, std::string& bytes) { XorWithKeyBytes(random, bytes); }

void UnscrambleBytes(RandomSource& random, std::string& bytes) { XorWithKeyBytes(random, bytes); }

std::int32_t TextSum(std::string_view text) {
  std::uint32_t sum = 0;
  for (char c : BoundedText(text, text.size())) {
    sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
  }
  return static_cast<std::int32_t>(sum);
}

std::string HexEncode(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char byte : bytes) {
    const unsigned value = static_cast<unsigned char>(byte);
    text += DigitOf(kUpperHexDigits, static_cast<int>(value >> 4));
    text += DigitOf(kUpperHexDigits, static_cast<int>(value & 0x0fU));
  }
  return text;
}

std::string HexDecode(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size() / 2);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    const char high = text[i];
    const char low = text[i + 1];
    const bool usable = IsTextByte(high) && IsTextByte(low);
    bytes += usable ? static_cast<char>(HexDigitValue(high) * 16 + HexDigitValue(low)) : '\0';
  }
  return bytes;
}

}  // namespace vellumo
