/*
 * Turns entries, deletions and replies into tagged log frames and reads them back. Each frame
 * starts with the slot, identity and time written by MarkPayload. Entry frames then add the
 * non-empty texts in kTextFields order and the notify flag, and reply frames add the reply's text.
 * ReadFrameFacts pulls only what the index needs, and ReadEntryFrame reuses it and then makes a
 * second pass for the texts. The one kTextFields table drives writing, reading and the UTF-8
 * check, so a field added there is handled by all three.
 */
#include "store/entry.h"

#include <array>
#include <climits>

#include "store/frame.h"
#include "support/crypto.h"
#include "text/charset.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr char kSlotTag = 's';
constexpr char kIdentityTag = 'i';
constexpr char kTimeTag = 't';
constexpr char kAddressTag = 'a';
constexpr char kNameTag = 'n';
constexpr char kEmailTag = 'e';
constexpr char kMessageTag = 'm';
constexpr char kCountryCodeTag = 'c';
constexpr char kCountryNameTag = 'g';
constexpr char kNonceTag = 'f';
constexpr char kNotifyTag = 'y';
constexpr char kReplyTag = 'r';
// Eight bytes of time and four of offset, as TimeField writes them.
constexpr std::size_t kTimeFieldSize = 12;

// The text fields of an entry frame, in the order they are written.
struct TextField {
  char tag;
  std::string Entry::*member;
};
constexpr std::array<TextField, 7> kTextFields = {{
    {kAddressTag, &Entry::address},
    {kNameTag, &Entry::name},
    {kEmailTag, &Entry::email},
    {kMessageTag, &Entry::message},
    {kCountryCodeTag, &Entry::countryCode},
    {kCountryNameTag, &Entry::countryName},
    {kNonceTag, &Entry::formNonce},
}};

std::string NumberField(std::uint64_t value) {
  std::string bytes;
  PutUint64(bytes, value);
  return bytes;
}

std::string TimeField(std::int64_t time, int utcOffset) {
  std::string bytes;
  PutUint64(bytes, static_cast<std::uint64_t>(time));
  // A negative offset goes in as its two's-complement bits, and ReadTime casts back through int32
  // to restore the sign, so -18000 survives the round trip.
  PutUint32(bytes, static_cast<std::uint32_t>(utcOffset));
  return bytes;
}

// The fields every frame starts with: its slot, the identity and a time.
std::string MarkPayload(std::uint64_t slot, std::string_view identity, std::int64_t time,
                        int utcOffset) {
  std::string payload;
  AddField(payload, kSlotTag, NumberField(slot));
  AddField(payload, kIdentityTag, identity);
  AddField(payload, kTimeTag, TimeField(time, utcOffset));
  return payload;
}

void ReadTime(std::string_view value, std::int64_t& time, int& utcOffset) {
  // A shorter value leaves time and offset as they were, which is zero in a fresh FrameFacts.
  if (value.size() < kTimeFieldSize) return;
  time = static_cast<std::int64_t>(GetUint64(value));
  utcOffset = static_cast<int>(static_cast<std::int32_t>(GetUint32(value.substr(8))));
}

}  // namespace

std::string LowerHex(std::string_view bytes) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (char c : bytes) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // High nibble first: the byte 0xA7 gives "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::string NewIdentity() {
  const std::string bytes = RandomBytes(kIdentityRandomBytes);
  // A short read from the random source yields no identity rather than a shorter one.
  return bytes.size() == kIdentityRandomBytes ? LowerHex(bytes) : std::string();
}

bool IsUtf8(std::string_view text) {
  std::size_t position = 0;
  char32_t ignored = 0;
  while (position < text.size()) {
    if (static_cast<unsigned char>(text[position]) < 0x80) {
      ++position;
    } else if (!DecodeUtf8(text, position, ignored)) {
      return false;
    }
  }
  return true;
}

bool EntryTextsAreUtf8(const Entry& entry) {
  for (const TextField& field : kTextFields) {
    if (!IsUtf8(entry.*field.member)) return false;
  }
  return IsUtf8(entry.identity);
}

std::string EntryFrame(const Entry& entry, std::uint64_t slot) {
  if (!EntryTextsAreUtf8(entry)) return std::string();
  std::string payload = MarkPayload(slot, entry.identity, entry.time, entry.utcOffset);
  for (const TextField& field : kTextFields) {
    const std::string& text = entry.*field.member;
    // Empty texts are not written, and ReadEntryFrame leaves them empty because it starts from a
    // fresh Entry.
    if (!text.empty()) AddField(payload, field.tag, text);
  }
  if (entry.notifyOnReply) AddField(payload, kNotifyTag, std::string_view("\x01", 1));
  return SealFrame(kEntryFrame, payload);
}

std::string DeletionFrame(std::uint64_t slot, std::string_view identity, std::int64_t time,
                          int utcOffset) {
  return SealFrame(kDeletionFrame, MarkPayload(slot, identity, time, utcOffset));
}

std::string ReplyFrame(std::uint64_t slot, std::string_view identity, const Reply& reply) {
  // An empty text passes here, and such a frame reads back through ReplyOfFrame as no reply.
  if (reply.text.size() > kMaxReplyBytes || !IsUtf8(reply.text)) return std::string();
  std::string payload = MarkPayload(slot, identity, reply.time, reply.utcOffset);
  AddField(payload, kReplyTag, reply.text);
  return SealFrame(kReplyFrame, payload);
}

bool ReadFrameFacts(std::string_view payload, FrameFacts& facts) {
  FieldReader fields(payload);
  char tag = 0;
  std::string_view value;
  bool slotSeen = false;
  bool identitySeen = false;
  while (fields.Next(tag, value)) {
    // A slot value of any length but eight is not taken, so the frame then fails for lack of a
    // slot.
    if (tag == kSlotTag && value.size() == 8) {
      facts.slot = GetUint64(value);
      slotSeen = true;
    } else if (tag == kIdentityTag) {
      // The views point into payload, which must outlive facts; a repeated tag overwrites the
      // earlier value, and unknown tags are skipped.
      facts.identity = value;
      identitySeen = true;
    } else if (tag == kTimeTag) {
      ReadTime(value, facts.time, facts.utcOffset);
    } else if (tag == kReplyTag) {
      facts.replyText = value;
    } else if (tag == kNonceTag) {
      facts.nonce = value;
    }
  }
  // Slot zero is refused, but an empty identity value still counts as seen.
  return slotSeen && identitySeen && facts.slot > 0 && !fields.malformed();
}

bool ReadEntryFrame(std::string_view payload, Entry& entry) {
  FrameFacts facts;
  if (!ReadFrameFacts(payload, facts)) return false;
  // Reset so that no field of a reused Entry, its reply included, survives.
  entry = Entry();
  // A slot past INT_MAX becomes INT_MAX rather than wrapping to a negative number.
  entry.number = facts.slot > static_cast<std::uint64_t>(INT_MAX) ? INT_MAX
                                                                  : static_cast<int>(facts.slot);
  entry.identity = std::string(facts.identity);
  entry.time = facts.time;
  entry.utcOffset = facts.utcOffset;
  FieldReader fields(payload);
  char tag = 0;
  std::string_view value;
  while (fields.Next(tag, value)) {
    // Any byte other than 1, or a longer value, reads as false.
    if (tag == kNotifyTag) entry.notifyOnReply = value == std::string_view("\x01", 1);
    for (const TextField& field : kTextFields) {
      if (field.tag == tag) entry.*field.member = std::string(value);
    }
  }
  return true;
}

std::optional<Reply> ReplyOfFrame(const FrameFacts& facts) {
  if (facts.replyText.empty()) return std::nullopt;
  return Reply{facts.time, facts.utcOffset, std::string(facts.replyText)};
}

}  // namespace vellumo
