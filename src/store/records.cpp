/*
 * Keeps a record's poster address in step between the 15-character `ip` field and a tail hidden
 * after the message's end. The message must be set before the address, since whether the tail is
 * free depends on the message's length.
 */
#include "store/records.h"

#include <algorithm>

#include "support/address_match.h"

namespace vellumo {
namespace {

// The tail starts at 4046 = 4096 - 50, just past the longest message that leaves it room.
constexpr std::size_t kAddressTailStart = kMessageRoomForAddress;

// Whether the message ends before the address tail, so that the tail's
// bytes are free.
bool MessageLeavesRoom(const EntryRecord& record) {
  return FieldText(record.message).size() <= kMessageRoomForAddress;
}

std::string_view AddressTail(const EntryRecord& record) {
  return std::string_view(record.message.data() + kAddressTailStart, kAddressTailSize);
}

}  // namespace

bool IsEmptyRecord(const EntryRecord& record) {
  return record.date[0] == '\0';
}

std::string EntryAddress(const EntryRecord& record) {
  const std::string_view ip = FieldText(record.ip);
  // A message of 4047 characters or more owns these bytes, so they hold message text, not an
  // address.
  if (!MessageLeavesRoom(record)) return std::string(ip);
  const std::string_view tail = AddressTail(record);
  if (tail.substr(0, kAddressTag.size()) != kAddressTag) return std::string(ip);
  const std::string_view address = BoundedText(tail.substr(kAddressTag.size()), kMaxAddressWidth);
  // The tail counts only when its address is longer than `ip` and shortens to exactly `ip`, so a
  // tail left behind by an `ip` changed elsewhere is ignored.
  if (address.size() <= kIpWidth || ShortAddressText(address, kIpWidth) != ip) {
    return std::string(ip);
  }
  return std::string(address);
}

void SetEntryAddress(EntryRecord& record, std::string_view address) {
  const std::string_view kept = address.substr(0, kMaxAddressWidth);
  SetField(record.ip, ShortAddressText(kept, kIpWidth));
  if (!MessageLeavesRoom(record)) return;
  char* tail = record.message.data() + kAddressTailStart;
  // Cleared even for a short address, so a tail written for an earlier address cannot outlive it.
  std::fill(tail, tail + kAddressTailSize, '\0');
  if (kept.size() <= kIpWidth) return;
  kAddressTag.copy(tail, kAddressTag.size());
  kept.copy(tail + kAddressTag.size(), kept.size());
}

void SetEntryMessage(EntryRecord& record, std::string_view message) {
  // Read before the message is overwritten, because SetField clears the old tail along with it.
  const std::string address = EntryAddress(record);
  SetField(record.message, message);
  SetEntryAddress(record, address);
}

EntryRecord BuildEntryRecord(TimeValue entryTime, const EntryFields& fields) {
  EntryRecord record;
  SetField(record.date, FormatTime("d/m/Y", entryTime));
  SetField(record.time, FormatTime("H:i:s", entryTime));
  SetField(record.name, fields.name);
  SetField(record.email, fields.email);
  SetField(record.message, fields.message);
  // Set after the message, whose length decides whether the tail is free.
  SetEntryAddress(record, fields.ip);
  const bool hasCountry = !fields.countryCode.empty();
  SetField(record.geo_code, hasCountry ? std::string_view(fields.countryCode) : "--");
  if (hasCountry) SetField(record.geo_name, fields.countryName);
  return record;
}

}  // namespace vellumo
