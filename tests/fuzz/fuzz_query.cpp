// The query string: the whole input is QUERY_STRING. It is split into the
// parameter table and every parameter the program asks for is looked up, the
// way start-up and routing do; the book name is decoded as start-up decodes it.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cgi/query.h"
#include "fuzz_input.h"
#include "text/text.h"

namespace {

using vellumo::fuzz::InputText;

constexpr std::array<std::string_view, 14> kProgramParameters = {
    "help",  "helpindex", "book", "admin", "noframe", "blockfilter", "keywords",
    "setup", "confirm",   "pos",  "lock",  "unlock",  "delete",      "sig",
};

// Every stored entry is a non-empty piece of the query, cut to its limit.
void CheckEntries(std::string_view query, const vellumo::QueryTable& table) {
  const std::vector<std::string>& entries = table.entries;
  FUZZ_CHECK(entries.size() <= vellumo::kMaxQueryEntries);
  for (const std::string& entry : entries) {
    FUZZ_CHECK(!entry.empty() && entry.size() <= vellumo::kMaxQueryEntryLength);
    FUZZ_CHECK(entry.find('&') == std::string::npos);
    FUZZ_CHECK(query.find(entry) != std::string_view::npos);
    // Each entry's own name is found, and a value is found for it when it
    // has one (perhaps an earlier entry's value of the same name).
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    FUZZ_CHECK(table.Has(name));
    if (entry.find('=') != std::string::npos) FUZZ_CHECK(table.Get(name).has_value());
  }
}

bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 32; });
}

// Decoding never lengthens the text. With control replacement on, no escape
// brings in a control character; with it off, a "%00" ends the text, so no
// NUL comes out that was not in the text already.
void CheckDecoding(std::string_view text) {
  for (bool replaceControls : {true, false}) {
    std::string decoded(text);
    vellumo::PercentDecode(decoded, replaceControls, ' ');
    FUZZ_CHECK(decoded.size() <= text.size());
    if (replaceControls && !HasControl(text)) FUZZ_CHECK(!HasControl(decoded));
    if (text.find('\0') == std::string_view::npos) {
      FUZZ_CHECK(decoded.find('\0') == std::string::npos);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view query = InputText(data, size);
  const vellumo::QueryTable table = vellumo::ParseQueryText(query);
  CheckEntries(query, table);
  for (std::string_view name : kProgramParameters) {
    bool present = table.Has(name);
    std::optional<std::string_view> value = table.Get(name);
    FUZZ_CHECK(!value || present);
    if (value) {
      FUZZ_CHECK(value->size() < vellumo::kMaxQueryEntryLength);
      CheckDecoding(*value);
    }
  }
  CheckDecoding(query);
  return 0;
}
