#pragma once
// Frames: the unit a book's entry log and its held entries are written in.
// Every frame is
//   0x1E (a frame starts here), a kind byte, the payload's length (uint32
//   little-endian), the payload, 8 bytes of checksum, '\n'.
// The payload is a run of fields, each a tag byte, a uint32 little-endian
// length and the bytes. The checksum is the first 8 bytes of BLAKE2b
// (libsodium's crypto_generichash at its default 32-byte output, no key)
// over the kind, the length and the payload, so a frame cut short by a
// killed write, or a stretch of a file the disk lost, never reads as a
// frame.
//
// A reader goes from frame to frame by the lengths, never by looking for the
// next 0x1E: a message may hold any bytes, even a whole frame of its own, and
// must never be read as one. Field tags and frame kinds that a reader does
// not know are passed over, so that a later version may add some.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vellumo {

constexpr char kFrameMark = '\x1e';
constexpr char kFrameEnd = '\n';
constexpr std::size_t kFrameHeadSize = 6;  // mark, kind, length
constexpr std::size_t kFrameChecksumSize = 8;
constexpr std::size_t kFrameOverhead = kFrameHeadSize + kFrameChecksumSize + 1;
constexpr std::size_t kFieldHeadSize = 5;  // tag, length
// No frame carries more: a whole entry with the longest texts is far below.
constexpr std::uint32_t kMaxFramePayload = 1u << 20;
constexpr std::size_t kMaxFrameSize = kMaxFramePayload + kFrameOverhead;

constexpr char kEntryFrame = 'E';
constexpr char kDeletionFrame = 'D';
constexpr char kReplyFrame = 'R';

// Little-endian numbers, as every number in the book's files is stored.
void PutUint32(std::string& out, std::uint32_t value);
void PutUint64(std::string& out, std::uint64_t value);
// The number in the first 4 or 8 bytes of the text, which must hold them.
std::uint32_t GetUint32(std::string_view bytes);
std::uint64_t GetUint64(std::string_view bytes);

// Appends one field to a payload being built.
void AddField(std::string& payload, char tag, std::string_view bytes);

// The whole frame of the kind around the payload; empty when the payload is
// longer than kMaxFramePayload.
std::string SealFrame(char kind, std::string_view payload);

struct Frame {
  char kind = 0;
  std::string_view payload;
  std::size_t size = 0;  // the whole frame's bytes, mark to '\n'
};

enum class FrameCheck {
  kWhole,    // every part agrees
  kDamaged,  // its length is sane and its '\n' where the length says, but
             // the checksum disagrees: a frame the disk spoilt, whose end
             // is known
  kPartial,  // anything else: fewer bytes than it needs, no mark, a length
             // past the limit, no '\n' at its end
};

// Reads the frame that starts at the first byte. frame gets it when whole;
// its size also when damaged.
FrameCheck ReadFrame(std::string_view bytes, Frame& frame);

// Goes through a payload's fields in order.
class FieldReader {
 public:
  explicit FieldReader(std::string_view payload) : rest_(payload) {}
  // The next field; false at the end, and at a field whose length runs past
  // the payload (then malformed() tells).
  bool Next(char& tag, std::string_view& value);
  bool malformed() const { return malformed_; }

 private:
  std::string_view rest_;
  bool malformed_ = false;
};

}  // namespace vellumo
