// The list files and address matching. The first line of the input is the
// client address; the rest is a list file, read line by line through the line reader
// as the program reads its block list and keyword list. Each line is taken
// apart as a block-list line and as a keyword-list line, and matched against
// the address as a block entry (both modes) and as an administration filter;
// the block list's index of the lines must list the address exactly when
// the lines do.
// The first bytes also make an address of their own, which every form of
// pattern that names it must cover.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "support/address_match.h"
#include "access/block_index.h"
#include "access/list_files.h"
#include "fuzz_input.h"
#include "text/line_reader.h"
#include "text/limits.h"
#include "text/text.h"

namespace {

using vellumo::fuzz::InputText;
using vellumo::fuzz::TakeLine;

constexpr int kListTabWidth = 1;

void CheckBlockLine(std::string_view line, std::string_view address) {
  std::optional<std::string_view> entry = vellumo::BlockListEntry(line);
  if (!entry) return;
  FUZZ_CHECK(!entry->empty());
  FUZZ_CHECK(vellumo::Trim(*entry) == *entry);
  FUZZ_CHECK(entry->find('#') == std::string_view::npos);
  FUZZ_CHECK(line.find(*entry) != std::string_view::npos);
  vellumo::MatchBlockEntry(*entry, address, true);
  vellumo::MatchBlockEntry(*entry, address, false);
}

void CheckKeywordLine(std::string_view line) {
  std::optional<std::string_view> keyword = vellumo::KeywordOfLine(line);
  if (!keyword) return;
  FUZZ_CHECK(!keyword->empty());
  FUZZ_CHECK(keyword->front() != '"' && keyword->back() != '"');
  FUZZ_CHECK(line.find(*keyword) != std::string_view::npos);
}

void CheckFilter(std::string_view list, std::string_view address) {
  if (vellumo::MatchFilterList(list, address)) {
    // Only a real client address is ever admitted: IPv4 or IPv6.
    FUZZ_CHECK(vellumo::ValidateAddress(address, false) || vellumo::ParseIpv6(address).has_value());
    FUZZ_CHECK(vellumo::ValidateFilterList(list));
  }
}

void CheckAddress(std::string_view address) {
  if (vellumo::ValidateAddress(address, false)) FUZZ_CHECK(vellumo::ValidateAddress(address, true));
  vellumo::ParseAddress(address);
}

unsigned char ByteAt(std::string_view input, std::size_t i) {
  return i < input.size() ? static_cast<unsigned char>(input[i]) : 0;
}

// One octet of an address as a pattern part that must still cover it, the
// form chosen by a byte: the octet itself, digits turned into '?', the
// octet's beginning followed by '*', or '*' followed by its last one or two
// characters.
std::string OctetPattern(const std::string& octet, unsigned char choice) {
  unsigned detail = choice >> 2;
  switch (choice % 4) {
    case 1: {
      std::string part = octet;
      for (std::size_t i = 0; i < part.size(); ++i) {
        if (detail >> i & 1) part[i] = '?';
      }
      return part;
    }
    case 2: return octet.substr(0, 1 + detail % octet.size()) + "*";
    case 3: {
      std::size_t kept = 1 + detail % std::min<std::size_t>(2, octet.size());
      return "*" + octet.substr(octet.size() - kept);
    }
    default: return octet;
  }
}

// Patterns built from the address itself, with wildcards where the input's
// bytes say and perhaps only its leading octets, all cover it.
void CheckWildcardPatterns(std::string_view input, const std::string (&octets)[4],
                           const std::string& text) {
  std::size_t parts = 1 + ByteAt(input, 8) % 4;
  std::string pattern;
  for (std::size_t i = 0; i < parts; ++i) {
    if (i > 0) pattern += '.';
    pattern += OctetPattern(octets[i], ByteAt(input, 4 + i));
  }
  FUZZ_CHECK(vellumo::MatchPattern(pattern, text));
  FUZZ_CHECK(vellumo::MatchBlockEntry(pattern, text, true));
}

// An address written from four bytes: it reads back as those bytes, and
// the whole address, the wildcard and each network that holds it cover it.
void CheckExactAddress(std::string_view input) {
  std::uint32_t value = 0;
  std::string octets[4];
  for (std::size_t i = 0; i < 4; ++i) {
    value = value << 8 | ByteAt(input, i);
    octets[i] = std::to_string(ByteAt(input, i));
  }
  const std::string text = octets[0] + "." + octets[1] + "." + octets[2] + "." + octets[3];
  CheckWildcardPatterns(input, octets, text);
  FUZZ_CHECK(vellumo::ValidateAddress(text, false));
  FUZZ_CHECK(vellumo::ParseAddress(text) == value);
  FUZZ_CHECK(vellumo::MatchPattern(text, text));
  FUZZ_CHECK(vellumo::MatchFilterList(text, text));
  FUZZ_CHECK(vellumo::MatchBlockEntry(text, text, true));
  FUZZ_CHECK(vellumo::MatchBlockEntry(text, text, false));
  FUZZ_CHECK(vellumo::MatchBlockEntry("*", text, true));
  // The '/' of a network entry must stand within its first 15 characters.
  if (text.size() < 15) {
    for (int length = 1; length <= 32; ++length) {
      FUZZ_CHECK(vellumo::MatchCidr(text + "/" + std::to_string(length), text));
    }
  }
}

// The block list's index answers every client it can look up exactly as the
// list's lines do, read one by one: with and without wildcards, with bans
// that end and bans that never do; and it reads back from its bytes.
void CheckIndexAnswersAsTheList(const std::vector<std::string>& lines, std::string_view address) {
  const vellumo::BlockIndex index = vellumo::IndexListLines(lines, false);
  const vellumo::FileStamp stamp{1, 2, 3, 4, 5};
  const std::optional<vellumo::StampedIndex> back =
      vellumo::ReadBlockIndexBytes(vellumo::BlockIndexBytes(index, stamp));
  FUZZ_CHECK(back && back->index.bans.size() == index.bans.size() &&
             back->index.others.size() <= index.others.size());
  if (!vellumo::IndexCanLookUp(address)) return;
  const vellumo::IndexedBans bans{index.bans.size(), [&index](std::size_t i) {
                                    return std::optional<vellumo::IndexedBan>(index.bans.at(i));
                                  }};
  // 5 June 2011, 14:03:09 UTC: some bans of the input may have ended.
  constexpr vellumo::TimeValue kNow = 1307282589;
  for (const bool wildcard : {true, false}) {
    for (const int banDays : {0, 7}) {
      const vellumo::BanClock clock{kNow, banDays};
      const vellumo::RequestToList request{address, wildcard, nullptr};
      vellumo::BlockListTally tally(clock);
      for (const std::string& line : lines) {
        if (vellumo::ListsRequest(line, request) && tally.Count(vellumo::ProgramBanStart(line))) break;
      }
      const vellumo::BlockListAnswer expected = tally.Answer(false);
      const vellumo::BlockListAnswer got =
          vellumo::LookUpIndex(bans, index.others, false, request, clock);
      FUZZ_CHECK(got.listed == expected.listed && got.banEnds == expected.banEnds);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  CheckExactAddress(input);
  std::string_view address;
  if (!TakeLine(input, address)) return 0;
  CheckAddress(address);

  std::string list(input);
  if (list.empty()) return 0;
  std::FILE* file = fmemopen(list.data(), list.size(), "rb");
  FUZZ_CHECK(file != nullptr);
  std::string line;
  std::vector<std::string> lines;
  while (!std::feof(file) && !std::ferror(file)) {
    vellumo::fgetstr(line, static_cast<int>(vellumo::kMaxLine), file, kListTabWidth, true);
    std::string_view read = vellumo::BoundedText(line, vellumo::kMaxLine);
    FUZZ_CHECK(read.size() <= vellumo::kMaxLine);
    FUZZ_CHECK(read.find_first_of("\r\n\t") == std::string_view::npos);
    CheckBlockLine(read, address);
    CheckKeywordLine(read);
    CheckFilter(read, address);
    lines.emplace_back(read);
  }
  std::fclose(file);
  CheckIndexAnswersAsTheList(lines, address);
  return 0;
}
