/*
 * Builds and checks the frames and fields laid out in frame.h. SealFrame writes the mark, kind,
 * length, payload, checksum and end byte in that order. ReadFrame walks the same layout back,
 * checking the length limit and the end byte before the checksum, so a frame whose checksum fails
 * still reports where it ends. FieldReader walks a payload's fields, each with a 5-byte head whose
 * length uses the same little-endian helpers.
 */
#include "store/frame.h"

#include "support/crypto.h"

namespace vellumo {
namespace {

// The checksum is cut from BLAKE2b's default output.
constexpr std::size_t kDigestSize = 32;

std::string Checksum(std::string_view kindLengthPayload) {
  return Digest(kindLengthPayload, kDigestSize).substr(0, kFrameChecksumSize);
}

}  // namespace

void PutUint32(std::string& out, std::uint32_t value) {
  for (int n = 0; n < 4; ++n) out.push_back(static_cast<char>((value >> (8 * n)) & 0xFF));
}

void PutUint64(std::string& out, std::uint64_t value) {
  for (int n = 0; n < 8; ++n) out.push_back(static_cast<char>((value >> (8 * n)) & 0xFF));
}

std::uint32_t GetUint32(std::string_view bytes) {
  std::uint32_t value = 0;
  for (int n = 3; n >= 0; --n) {
    // Going from the last byte down leaves the first byte lowest: the bytes 01 02 00 00 give
    // 0x0201, 513.
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(n)]);
  }
  return value;
}

std::uint64_t GetUint64(std::string_view bytes) {
  std::uint64_t value = 0;
  for (int n = 7; n >= 0; --n) {
    value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(n)]);
  }
  return value;
}

void AddField(std::string& payload, char tag, std::string_view bytes) {
  payload.push_back(tag);
  PutUint32(payload, static_cast<std::uint32_t>(bytes.size()));
  payload.append(bytes);
}

std::string SealFrame(char kind, std::string_view payload) {
  if (payload.size() > kMaxFramePayload) return std::string();
  std::string frame;
  frame.reserve(payload.size() + kFrameOverhead);
  frame.push_back(kFrameMark);
  frame.push_back(kind);
  PutUint32(frame, static_cast<std::uint32_t>(payload.size()));
  frame.append(payload);
  // substr(1) leaves out the mark, so the checksum covers kind, length and payload, the same span
  // ReadFrame checks as covered.
  frame.append(Checksum(std::string_view(frame).substr(1)));
  frame.push_back(kFrameEnd);
  return frame;
}

FrameCheck ReadFrame(std::string_view bytes, Frame& frame) {
  if (bytes.size() < kFrameHeadSize || bytes[0] != kFrameMark) return FrameCheck::kPartial;
  const std::uint32_t length = GetUint32(bytes.substr(2));
  if (length > kMaxFramePayload) return FrameCheck::kPartial;
  // The limit check above keeps this sum from wrapping. A 10-byte payload gives 25 bytes, with the
  // checksum at 16 to 23 and '\n' at 24.
  const std::size_t size = length + kFrameOverhead;
  if (bytes.size() < size || bytes[size - 1] != kFrameEnd) return FrameCheck::kPartial;
  // Set before the checksum is compared, so a damaged frame still tells the caller how far to
  // skip.
  frame.size = size;
  const std::string_view covered = bytes.substr(1, kFrameHeadSize - 1 + length);
  if (Checksum(covered) != bytes.substr(kFrameHeadSize + length, kFrameChecksumSize)) {
    return FrameCheck::kDamaged;
  }
  frame.kind = bytes[1];
  frame.payload = bytes.substr(kFrameHeadSize, length);
  return FrameCheck::kWhole;
}

bool FieldReader::Next(char& tag, std::string_view& value) {
  if (rest_.empty()) return false;
  if (rest_.size() < kFieldHeadSize) {
    malformed_ = true;
    return false;
  }
  const std::uint32_t length = GetUint32(rest_.substr(1));
  // The check above guarantees at least kFieldHeadSize bytes, so this subtraction cannot wrap,
  // unlike length + 5 on a huge length.
  if (rest_.size() - kFieldHeadSize < length) {
    malformed_ = true;
    return false;
  }
  tag = rest_[0];
  value = rest_.substr(kFieldHeadSize, length);
  rest_.remove_prefix(kFieldHeadSize + length);
  return true;
}

}  // namespace vellumo
