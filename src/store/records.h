#pragma once
// A book's data file: a plain sequence of fixed-size records, one EntryRecord
// of 4235 bytes per entry, oldest first, with no header, separator or
// trailer. Fixed sizes let a page reach record N by one seek to
// (N - 1) x 4235 and read only what it shows, and let the file's length alone
// tell how many records it holds. Records are numbered from 1; new ones are
// only ever appended, so the highest number is the newest entry.
//
// Every field is 8-bit text padded with NUL bytes to its width. A value that
// fills its field has no terminator inside the record: the next field
// follows directly, so readers go by the widths and stop early at a NUL.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "support/time_format.h"
#include "text/text.h"

namespace vellumo {

constexpr std::size_t kDateWidth = 10;      // "d/m/Y": always full
constexpr std::size_t kTimeWidth = 8;       // "H:i:s": always full
constexpr std::size_t kIpWidth = 15;        // the address, or its short form (below)
constexpr std::size_t kNameWidth = 30;
constexpr std::size_t kEmailWidth = 30;     // empty when the form carried none
constexpr std::size_t kMessageWidth = 4096;
constexpr std::size_t kGeoCodeWidth = 2;    // "--" or two spaces: no country known
constexpr std::size_t kGeoNameWidth = 44;

constexpr std::size_t kRecordSize = 4235;
// Records of the old format hold only the fields from date to message, at
// the same offsets.
constexpr std::size_t kOldRecordSize = 4189;

// The settings key that caches a book's number of records.
constexpr std::string_view kRecordCountKey = "RecordCount";

// The poster's full address. The `ip` field holds 15 characters: a dotted
// IPv4 address, but few IPv6 addresses (up to 39 characters, 45 for an
// IPv4-mapped one written out). The record keeps its size and every offset,
// so that existing data files and every reader of the layout go on working;
// a longer address lives in two places instead:
// - `ip` holds the address's short form (ShortAddressText): an IPv4-mapped
//   address as its IPv4 address, another IPv6 address in its canonical form
//   when that fits, else its first groups followed by ".."
//   ("2001:db8:85a3.."). A reader that knows only the old layout shows that:
//   the same address, or one plainly cut short, never some other address.
// - the last 50 bytes of `message` hold the whole address: a NUL, the tag
//   "ip=", the address (at most 45 characters) and NUL padding. Every reader
//   stops at the message's first NUL, so the tail is invisible to them, and
//   a message of up to 4046 characters leaves it room (the region's first
//   NUL then ends the message). A longer message fills the region itself:
//   such an entry keeps only the short form. (The bytes after a message's
//   end are the only ones that every writer leaves NUL and every reader
//   passes over: `geo_name` has no such bytes to spare, since a country
//   name may fill all 44 of them, and 44 would not hold 45 characters.)
// The tail counts only while `ip` holds the short form of the address in it,
// so a record whose `ip` was changed by other means shows that `ip`.
// EntryAddress reads the full address; SetEntryAddress and SetEntryMessage
// write the two fields so that they stay in step.
constexpr std::size_t kMaxAddressWidth = 45;
constexpr std::string_view kAddressTag{"\0ip=", 4};
constexpr std::size_t kAddressTailSize = kAddressTag.size() + kMaxAddressWidth + 1;
// The longest message that leaves room for the address tail.
constexpr std::size_t kMessageRoomForAddress = kMessageWidth - kAddressTailSize;

// One entry exactly as stored: the fields at their offsets and nothing else,
// so a record is read and written as its 4235 bytes. A value-initialised
// record is all NUL: the blank record that marks a deleted entry.
struct EntryRecord {
  std::array<char, kDateWidth> date{};
  std::array<char, kTimeWidth> time{};
  std::array<char, kIpWidth> ip{};
  std::array<char, kNameWidth> name{};
  std::array<char, kEmailWidth> email{};
  std::array<char, kMessageWidth> message{};
  std::array<char, kGeoCodeWidth> geo_code{};
  std::array<char, kGeoNameWidth> geo_name{};
};

static_assert(sizeof(EntryRecord) == kRecordSize, "a record is its fields and nothing else");
static_assert(offsetof(EntryRecord, time) == 10 && offsetof(EntryRecord, ip) == 18 &&
                  offsetof(EntryRecord, name) == 33 && offsetof(EntryRecord, email) == 63 &&
                  offsetof(EntryRecord, message) == 93 &&
                  offsetof(EntryRecord, geo_code) == kOldRecordSize &&
                  offsetof(EntryRecord, geo_name) == 4191,
              "fields at their stored offsets");

// A field's text: at most its width, up to the first NUL.
template <std::size_t N>
std::string_view FieldText(const std::array<char, N>& field) {
  return BoundedText(std::string_view(field.data(), N), N);
}

// Sets a field to the value cut to the field's width, NUL padded.
template <std::size_t N>
void SetField(std::array<char, N>& field, std::string_view value) {
  field.fill('\0');
  value.copy(field.data(), N);
}

// The record's 4235 bytes, for reading and writing it whole.
inline char* RecordBytes(EntryRecord& record) {
  return reinterpret_cast<char*>(&record);
}
inline std::string_view RecordBytes(const EntryRecord& record) {
  return std::string_view(reinterpret_cast<const char*>(&record), kRecordSize);
}

// A record whose first byte is NUL (an empty date) is the trace of a deleted
// entry, whatever its later bytes hold.
bool IsEmptyRecord(const EntryRecord& record);

// The poster's whole address: the tail of `message` when it holds one that
// agrees with `ip`, else the text of `ip`.
std::string EntryAddress(const EntryRecord& record);

// Stores the address: its short form in `ip` and, when it is longer than
// `ip` and the message leaves room, the whole of it (cut to 45 characters)
// in the tail. Set the message first, or with SetEntryMessage.
void SetEntryAddress(EntryRecord& record, std::string_view address);

// Sets the message (cut to its field) and keeps the entry's address.
void SetEntryMessage(EntryRecord& record, std::string_view message);

// What a new entry carries besides its time. Empty means absent.
struct EntryFields {
  std::string ip;
  std::string name;
  std::string email;
  std::string message;
  std::string countryCode;
  std::string countryName;
};

// The record of a new entry: date and time from the entry time, every value
// cut to its field, the address as SetEntryAddress stores it. geo_code holds
// the first two characters of the country code, or "--" when there is none;
// geo_name is kept only with a code.
EntryRecord BuildEntryRecord(TimeValue entryTime, const EntryFields& fields);

}  // namespace vellumo
