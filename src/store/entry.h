#pragma once
// An entry of a book as the rest of the program sees it, whatever format the
// book's file has, and the frames that hold entries, deletions and replies in
// a book of the current format.
//
// Fields of an entry frame ('E'), each tagged by an ASCII letter:
//   's' the slot number (uint64): the entry's number in the book, given at
//       append, never reused or shifted, so a link or a confirmation always
//       names the same entry
//   'i' the identity (hex): 32 digits from 16 random bytes for a new entry,
//       the old 16-digit digest for one converted from an old book
//   't' the time: int64 seconds since 1970 UTC, then int32 the local offset
//       east of UTC in seconds at that moment (12 bytes)
//   'a' the client address as kept, 'n' name, 'e' e-mail, 'm' message,
//   'c' country code, 'g' country name: UTF-8, absent when empty
//   'f' the form token's nonce (hex) that made the entry
//   'y' one byte 1: the signer asked to be told of the owner's reply
// A deletion frame ('D') carries 's', 'i' (the identity the slot must have)
// and 't'; a reply frame ('R') 's', 'i', 't' (the reply's time) and 'r' (the
// reply's text; empty removes the reply). The latest reply frame of a slot is
// its reply; a reply never changes the entry's identity.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumo {

// A reply's text is at most this long (bytes of UTF-8).
constexpr std::size_t kMaxReplyBytes = 4096;
// New entries' identities: 16 random bytes as 32 hex digits.
constexpr std::size_t kIdentityRandomBytes = 16;

struct Reply {
  std::int64_t time = 0;  // seconds since 1970 UTC
  int utcOffset = 0;      // seconds east of UTC at that moment
  std::string text;
};

struct Entry {
  int number = 0;
  std::string identity;
  std::int64_t time = 0;  // seconds since 1970 UTC
  int utcOffset = 0;      // seconds east of UTC at that moment
  std::string address, name, email, message, countryCode, countryName, formNonce;
  bool notifyOnReply = false;
  std::optional<Reply> reply;
};

// The local wall-clock time of an entry or reply, as the date formatter
// reads a time value: the seconds since 1970 shifted by the offset.
inline std::int64_t LocalTimeOf(std::int64_t time, int utcOffset) { return time + utcOffset; }

// A new entry's identity, from the system's random source; empty when the
// source cannot be had.
std::string NewIdentity();

// Two lower-case hex digits per byte, as identities and generations are
// written.
std::string LowerHex(std::string_view bytes);

// Whether every text of the entry is well-formed UTF-8 (the caller
// normalises; the store only refuses what it must not write).
bool EntryTextsAreUtf8(const Entry& entry);
bool IsUtf8(std::string_view text);

// The frames. Empty when the entry or reply cannot be stored (a text that
// is not UTF-8, a frame past kMaxFramePayload, a reply past kMaxReplyBytes).
std::string EntryFrame(const Entry& entry, std::uint64_t slot);
std::string DeletionFrame(std::uint64_t slot, std::string_view identity, std::int64_t time,
                          int utcOffset);
std::string ReplyFrame(std::uint64_t slot, std::string_view identity, const Reply& reply);

// What every frame of the log says about its slot, read without building an
// entry: enough to keep the index.
struct FrameFacts {
  std::uint64_t slot = 0;
  std::string_view identity;
  std::int64_t time = 0;
  int utcOffset = 0;
  std::string_view replyText;  // of a reply frame
  std::string_view nonce;      // of an entry frame
};

// False when the payload lacks a slot or identity, or is malformed.
bool ReadFrameFacts(std::string_view payload, FrameFacts& facts);

// The entry an entry frame holds; false when it is malformed. The number is
// the slot, cut to what an int holds.
bool ReadEntryFrame(std::string_view payload, Entry& entry);

// The reply a reply frame holds (no reply for an empty text).
std::optional<Reply> ReplyOfFrame(const FrameFacts& facts);

}  // namespace vellumo
