#pragma once
// The program's two pseudo-random generators and what is built on them:
// random texts (the digits in mail-alert file names), the byte scrambler and
// the hex coding of the post signature.
//
// The generators are a value: whoever needs draws holds its own, so that no
// draw of one request is seen by the next that a process answers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo {

class RandomSource {
 public:
  // The Mersenne Twister MT19937. A seed of 0 means the millisecond part of
  // the current time. The first draw seeds it that way if nothing has yet.
  void MtSeed(std::uint32_t seed);
  // A number from low to high inclusive (swapped when low is greater; low
  // itself, without a draw, when they are equal). The full span 0 ...
  // 2^32-1 gives the generator's output unchanged.
  std::uint32_t MtRandomRange(std::uint32_t low, std::uint32_t high);

  // The runtime generator: values 0 ... 32767, starting from a seed of 1
  // unless seeded (a seed of 0 means the millisecond part of the current
  // time).
  void RandSeed(std::uint32_t seed);
  int RandRange(int low, int high);
  // The next value modulo n, or the value itself when n is 0.
  int RandBelow(int n);

  static constexpr std::size_t kMtWords = 624;
  struct MtState {
    std::array<std::uint32_t, kMtWords> words{};
    std::size_t index = kMtWords;
    bool seeded = false;
  };

 private:
  std::uint32_t MtNext();
  int RandNext();

  MtState mt_;
  std::uint32_t randNext_ = 1;
};

// length characters of the mode's set; empty when length is below 1. Mode 5
// (any byte) may hold 0 bytes: the text keeps all length bytes.
std::string RandomString(RandomSource& random, int length, int mode, bool useMersenneTwister);

// XOR each byte with the next key byte (RandBelow(127) + 1) of the runtime
// generator: seed it right before, and the same call on the result with the
// same seed gives the bytes back.
void ScrambleBytes(RandomSource& random, std::string& bytes);
void UnscrambleBytes(RandomSource& random, std::string& bytes);

// The sum of the text's bytes up to its first NUL, each read as a signed
// 8-bit number, as a 32-bit number.
std::int32_t TextSum(std::string_view text);

// Two upper-case hex digits per byte, high nibble first.
std::string HexEncode(std::string_view bytes);
// The bytes of the text's complete pairs of hex digits (either case); an
// unpaired last character is ignored.
std::string HexDecode(std::string_view text);

}  // namespace vellumo
