#pragma once
// Address matching: decides whether a client address (the text of
// REMOTE_ADDR) is covered by an address pattern from an administration filter
// or a block-list entry. Everything works on the text of the address: there
// are no name lookups, and nothing here ever fails loudly. A malformed
// pattern or address simply does not match.
//
// IPv4 addresses have the dotted patterns (wildcards, leading octets,
// network/length on the block list). IPv6 addresses have two forms only, in
// filters and on the block list alike: an exact address in any written form,
// compared as its 16 bytes, and a prefix "2001:db8::/32" (length 0 to 128).
// A pattern or an address holding ':' is an IPv6 text; nothing else is.
//
// An IPv4-mapped address (::ffff:a.b.c.d) is matched as the IPv4 address it
// stands for, everywhere. The loopback address is one address in all its
// forms: 127.0.0.1, ::1 and ::ffff:127.0.0.1 each take part as all three, so
// the filter 127.0.0.1 admits a client ::1 and the filter ::1 a client
// 127.0.0.1.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/address.h"

namespace vellumo {

// The ways a client address takes part in matching: the text that the IPv4
// patterns see, and the addresses that the IPv6 patterns see. An IPv4
// address is seen by IPv6 patterns in its mapped form, and only patterns
// within the mapped range (::ffff:0:0/96) can cover that. The loopback
// address takes part in all its forms: 127.0.0.1, its mapped form and ::1.
struct ClientForms {
  std::optional<std::string> ipv4;
  std::vector<Ipv6Bytes> ipv6;
};
ClientForms FormsOf(std::string_view address);

// Whether the address lies in ::ffff:0:0/96, where IPv4 addresses are mapped.
bool IsMappedIpv6(const Ipv6Bytes& address);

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
// IPv4 entry covers every address it begins with; with wildcard true it is a
// network entry, a dotted pattern or the address's very text (which is how a
// ban lists a client that is no address, such as "unknown"). An IPv6 entry is an exact address or a
// prefix whatever the flag: the beginning of an IPv6 text says nothing about
// the address.
bool MatchBlockEntry(std::string_view entry, std::string_view address, bool wildcard);

// The 16 bytes of an IPv6 address text in any valid written form; nothing
// for a text without ':' and for every invalid one (zone index, too many
// groups, two "::", bad hex, a group of more than four digits, empty).
std::optional<Ipv6Bytes> ParseIpv6(std::string_view text);

// The address as RFC 5952 writes it: lower-case hex digits without leading
// zeros, the first longest run of two or more zero groups as "::". No dotted
// tail: the program writes only prefixes of addresses that are not mapped.
std::string CanonicalIpv6(const Ipv6Bytes& address);

struct Ipv6Prefix {
  Ipv6Bytes network{};
  int length = 128;  // 0 ... 128; an exact address is a prefix of 128
};

// An exact IPv6 address or "address/length", spaces and tabs allowed around
// the address and before the length. The length is 1 to 3 decimal digits
// and at most 128; anything after them makes the text invalid.
std::optional<Ipv6Prefix> ParseIpv6Prefix(std::string_view text);

// Whether the address agrees with the prefix's network in its first length
// bits. A prefix of length 0 covers every address.
bool PrefixCovers(const Ipv6Prefix& prefix, const Ipv6Bytes& address);

// What a ban of the client puts on the block list. An IPv6 client is banned
// with its /64 in canonical form ("2001:db8:85a3:1::/64"): one host holds a
// whole /64 and may take any address in it. An IPv4-mapped client is banned
// as its IPv4 address; any other text is banned as it is.
std::string BannedAddressText(std::string_view address);

// The network an address belongs to, for a book that keeps no more of its
// signers: an IPv4 address (or an IPv4-mapped one) as its /24,
// "203.0.113.0/24"; an IPv6 address as its /48 in canonical form,
// "2001:db8:85a3::/48". Any other text stays as it is.
std::string NetworkOfAddress(std::string_view address);

// The IPv6 address's network of the given length (0 to 128) in canonical
// form, "2001:db8:85a3::/48"; nothing for a text that is no IPv6 address and
// for an IPv4-mapped one.
std::optional<std::string> Ipv6NetworkOf(std::string_view address, int length);

// The network a guestbook form is signed for, so that a form fetched from
// one network does not post from another: an IPv4 address (or an
// IPv4-mapped one) as its /24, "203.0.113.0/24"; an IPv6 address as its /64,
// the addresses one host may take; the loopback address in each of its forms
// as "127.0.0.0/24". Any other text stays as it is.
std::string FormNetworkOf(std::string_view address);

// Whether the address is the local machine's loopback address in one of its
// forms: 127.0.0.1, ::1 (any written form) or ::ffff:127.0.0.1.
bool IsLoopbackAddress(std::string_view address);

// Whether the text is one client address as a web server or a proxy writes
// it: a dotted IPv4 address of four decimal octets (0 to 255, no leading
// zeros), or an IPv6 address in any valid written form. Wildcards, prefixes,
// ports, brackets and names are not addresses.
bool IsClientAddress(std::string_view text);

// The address written in at most width characters (width 3 or more), for a
// field that holds no more: the text itself when it fits; an IPv4-mapped
// address as the IPv4 address it stands for; another IPv6 address in its
// canonical form when that fits, else its leading whole groups followed by
// ".."; any other text cut to width - 2 characters followed by "..". What
// comes out is the same address, or a text that shows it is cut: never some
// other address.
std::string ShortAddressText(std::string_view address, std::size_t width);

}  // namespace vellumo
