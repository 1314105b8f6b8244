#pragma once
// The query string, split once into a table of raw entries. Entries keep their
// text exactly as it came ("name=value", "name=" or a bare "name"): nothing is
// decoded and letter case is kept, so a caller that needs a decoded value
// decodes a copy itself. The table is part of the request's value, so the
// values it hands out stay valid for the whole request.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumo {

constexpr std::size_t kMaxQueryEntries = 256;      // entries the table holds
constexpr std::size_t kMaxQueryEntryLength = 256;  // a longer piece keeps its first 256 characters
constexpr std::size_t kMaxQueryPieces = 255;       // '&'-terminated pieces examined

struct QueryTable {
  std::vector<std::string> entries;  // in query-string order

  // True when some entry's name equals name without regard to case; bare
  // entries such as "admin" count.
  bool Has(std::string_view name) const;
  // The value of the first entry with an '=' whose name equals name without
  // regard to case, or nothing. "name=" gives an empty value; a bare "name"
  // is never found here.
  std::optional<std::string_view> Get(std::string_view name) const;
};

// The table of a query string.
QueryTable ParseQueryText(std::string_view query);

// Decodes '+' and "%XX" escapes in place and returns the text, never longer
// than before. With replaceControls on, a decoded byte below 32 becomes
// replacement; with it off, a decoded NUL ends the text there.
std::string& PercentDecode(std::string& text, bool replaceControls, char replacement);
// 0 to 15 for a hexadecimal digit of either case, -1 for any other character.
int HexDigitValue(char c);
// The byte an escape's two characters stand for: a first character that is
// no hex digit counts as 0; a second that is none leaves the first digit's
// value alone. One character gives its HexDigitValue; none gives -1.
int HexPairValue(std::string_view text);

}  // namespace vellumo
