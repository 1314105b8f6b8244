#include "cgi/query.h"

#include "text/text.h"

namespace vellumo {
namespace {

void StoreEntry(QueryTable& table, std::string_view piece) {
  if (piece.empty() || table.entries.size() >= kMaxQueryEntries) return;
  table.entries.emplace_back(piece.substr(0, kMaxQueryEntryLength));
}

std::string_view EntryName(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

}  // namespace

// At most kMaxQueryPieces '&'-terminated pieces are examined, so a flood of
// pieces costs nothing beyond them; what then still holds an '&' is dropped,
// and a last piece without '&' is kept. Empty pieces are skipped but counted.
QueryTable ParseQueryText(std::string_view query) {
  QueryTable table;
  std::string_view rest = query;
  std::size_t amp = rest.find('&');
  for (std::size_t examined = 0; amp != std::string_view::npos && examined < kMaxQueryPieces;
       ++examined) {
    StoreEntry(table, rest.substr(0, amp));
    rest.remove_prefix(amp + 1);
    amp = rest.find('&');
  }
  if (amp == std::string_view::npos) StoreEntry(table, rest);
  return table;
}

bool QueryTable::Has(std::string_view name) const {
  for (const std::string& entry : entries) {
    if (EqualsNoCase(EntryName(entry), name)) return true;
  }
  return false;
}

std::optional<std::string_view> QueryTable::Get(std::string_view name) const {
  for (const std::string& entry : entries) {
    std::size_t equals = entry.find('=');
    if (equals == std::string::npos) continue;
    std::string_view text(entry);
    if (EqualsNoCase(text.substr(0, equals), name)) return text.substr(equals + 1);
  }
  return std::nullopt;
}

std::string& PercentDecode(std::string& text, bool replaceControls, char replacement) {
  std::size_t out = 0;
  std::size_t in = 0;
  while (in < text.size()) {
    char c = text[in];
    if (c == '+') {
      text[out++] = ' ';
      ++in;
    } else if (c != '%') {
      text[out++] = c;
      ++in;
    } else if (text.size() - in < 3) {
      ++in;  // A '%' without two characters after it is dropped.
    } else {
      int value = HexPairValue(std::string_view(text).substr(in + 1, 2));
      in += 3;
      if (replaceControls && value < 32) {
        text[out++] = replacement;
      } else if (value == 0) {
        break;  // A decoded NUL ends the text, as it would end a C string.
      } else {
        text[out++] = static_cast<char>(value);
      }
    }
  }
  text.resize(out);
  return text;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int HexPairValue(std::string_view text) {
  if (text.empty()) return -1;
  if (text.size() == 1) return HexDigitValue(text[0]);
  int high = HexDigitValue(text[0]);
  if (high < 0) high = 0;
  int low = HexDigitValue(text[1]);
  return low < 0 ? high : high * 16 + low;
}

}  // namespace vellumo
