#pragma once
// Address matching: decides whether a client address (the dotted IPv4 text of
// REMOTE_ADDR) is covered by an address pattern from an administration filter
// or a block-list entry. Everything works on the text of the address: there
// are no name lookups and no IPv6 forms, and nothing here ever fails loudly. A
// malformed pattern or address simply does not match.
#include <cstdint>
#include <string_view>

namespace vellumo {

// At most this many characters make an address text (four three-digit octets,
// three dots and one character to spare).
constexpr std::size_t kMaxAddressText = 16;
// A filter list of this many characters or more covers nobody.
constexpr std::size_t kMaxFilterList = 256;

// Checks an address text. Strict mode (lenient false) vets a client address
// before filter matching: digits and at most three dots, one to three digits
// before each dot and no such octet above 255. Lenient mode, used for both
// texts of a network entry, skips the 255 test and lets the wildcards '?' and
// '*' through. The octet after the last dot is never tested against 255 and
// may be empty, and fewer than three dots are allowed. An empty text is valid.
bool ValidateAddress(std::string_view text, bool lenient);

// The numeric address, first octet in the most significant byte; 0 when the
// text cannot be read (the same value as 0.0.0.0).
std::uint32_t ParseAddress(std::string_view text);

// One "network/length" block-list entry against an address.
bool MatchCidr(std::string_view entry, std::string_view address);

// One dotted pattern (full address, leading octets, "*" parts, '?' digits and
// leading or trailing '*' within a part) against an address of four parts.
bool MatchPattern(std::string_view pattern, std::string_view address);

// One pattern part against the address part in the same place.
bool MatchOctet(std::string_view pattern, std::string_view address);

// Whether an administration filter (patterns separated by spaces or tabs) is
// usable at all.
bool ValidateFilterList(std::string_view list);

// True when the address is covered by one of the filter's patterns.
bool MatchFilterList(std::string_view list, std::string_view address);

// True when one block-list entry covers the address. With wildcard false an
// entry covers every address it begins with; with wildcard true it is a
// network entry or a dotted pattern.
bool MatchBlockEntry(std::string_view entry, std::string_view address, bool wildcard);

}  // namespace vellumo
