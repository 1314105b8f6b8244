// The .mo reader and its index on catalogs written here, byte by byte, so
// that every corner of the format can be reached: either byte order, keys
// that are prefixes of one another, contexts, plurals, and files and indexes
// that lie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "text/catalog.h"
#include "text/translation.h"

namespace vellumo {
namespace {

using namespace std::literals;

using Entries = std::vector<std::pair<std::string, std::string>>;

void PutWord(std::string& out, std::size_t at, std::uint32_t value, bool bigEndian) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t shift = 8 * (bigEndian ? 3 - i : i);
    out[at + i] = static_cast<char>((value >> shift) & 0xff);
  }
}

// A .mo file as msgfmt lays it out: the header, the table of originals
// (sorted), the table of translations, then the texts, each ended by a NUL.
std::string BuildMo(Entries entries, bool bigEndian = false) {
  std::sort(entries.begin(), entries.end());
  const auto count = static_cast<std::uint32_t>(entries.size());
  const std::uint32_t originalsAt = 28;
  const std::uint32_t translationsAt = originalsAt + 8 * count;
  std::string mo(translationsAt + 8 * count, '\0');
  PutWord(mo, 0, 0x950412de, bigEndian);
  PutWord(mo, 8, count, bigEndian);
  PutWord(mo, 12, originalsAt, bigEndian);
  PutWord(mo, 16, translationsAt, bigEndian);
  auto addText = [&](std::uint32_t tableAt, std::uint32_t index, const std::string& text) {
    PutWord(mo, tableAt + 8 * index, static_cast<std::uint32_t>(text.size()), bigEndian);
    PutWord(mo, tableAt + 8 * index + 4, static_cast<std::uint32_t>(mo.size()), bigEndian);
    mo += text;
    mo += '\0';
  };
  for (std::uint32_t i = 0; i < count; ++i) addText(originalsAt, i, entries[i].first);
  for (std::uint32_t i = 0; i < count; ++i) addText(translationsAt, i, entries[i].second);
  return mo;
}

// A catalog's bytes and index, kept together since the Catalog views both.
struct OwnedCatalog {
  std::string bytes;
  std::vector<std::uint32_t> index;
  Catalog Open() const { return OpenCatalog(bytes, index.data(), index.size()); }
};

OwnedCatalog Owned(std::string bytes) {
  OwnedCatalog owned{std::move(bytes), {}};
  owned.index = BuildCatalogIndex(owned.bytes);
  return owned;
}

const Entries kSample = {
    {"", "Language: de\nPlural-Forms: nplurals=2; plural=(n != 1);\n"},
    {"Jan", "Jän"},
    {"January", "Januar"},
    {"May", "Mai (ohne Kontext)"},
    {"month\x04May", "Mai"},
    {"short month\x04May", "Mai."},
    {std::string("1 entry\0%i entries"sv), std::string("1 Eintrag\0%i Einträge"sv)},
    {"Zebra", "Zebra!"},
};

std::string Found(const Catalog& catalog, std::string_view context, std::string_view text) {
  const std::optional<std::string_view> found = FindTranslation(catalog, context, text);
  return found ? std::string(*found) : "(none)";
}

TEST(Catalog, FindsEachEntryByContextAndTextInEitherByteOrder) {
  struct Case {
    std::string_view context;
    std::string_view text;
    std::string want;
  };
  const Case cases[] = {
      {"", "Jan", "Jän"},
      {"", "January", "Januar"},
      {"", "Zebra", "Zebra!"},  // the last entry
      {"", "May", "Mai (ohne Kontext)"},
      {"month", "May", "Mai"},
      {"short month", "May", "Mai."},
      {"month", "June", "(none)"},
      {"", "1 entry", std::string("1 Eintrag\0%i Einträge"sv)},
      // The plural is not a key of its own.
      {"", "%i entries", "(none)"},
      // Before the first entry, between two, past the last, and a prefix.
      {"", "A", "(none)"},
      {"", "Janu", "(none)"},
      {"", "Januaryx", "(none)"},
      {"", "Zz", "(none)"},
      {"", "Ma", "(none)"},
      {"month", "", "(none)"},
  };
  for (const bool bigEndian : {false, true}) {
    const OwnedCatalog owned = Owned(BuildMo(kSample, bigEndian));
    const Catalog catalog = owned.Open();
    ASSERT_EQ(catalog.count, kSample.size());
    for (const Case& c : cases) {
      EXPECT_EQ(Found(catalog, c.context, c.text), c.want)
          << "context \"" << c.context << "\", text \"" << c.text << "\", big-endian " << bigEndian;
    }
    EXPECT_EQ(FindSingularTranslation(catalog, "", "1 entry").value_or("(none)"), "1 Eintrag");
    EXPECT_EQ(FindSingularTranslation(catalog, "month", "May").value_or("(none)"), "Mai");
    EXPECT_EQ(CatalogHeader(catalog, "Plural-Forms").value_or("(none)"), "nplurals=2; plural=(n != 1);");
    EXPECT_EQ(CatalogHeader(catalog, "Language").value_or("(none)"), "de");
    EXPECT_EQ(CatalogHeader(catalog, "Lang").value_or("(none)"), "(none)");
  }
}

TEST(Catalog, MalformedBytesOrIndexGiveNoEntriesAndLookupsFallBack) {
  const OwnedCatalog good = Owned(BuildMo(kSample));
  auto withWord = [&](std::size_t at, std::uint32_t value) {
    std::string bytes = good.bytes;
    PutWord(bytes, at, value, false);
    return bytes;
  };
  const std::pair<const char*, std::string> cases[] = {
      {"nothing", ""},
      {"a header cut short", good.bytes.substr(0, 27)},
      {"another magic number", withWord(0, 0x12345678)},
      {"a later major revision", withWord(4, 2u << 16)},
      {"more entries than the tables hold", withWord(8, 0x10000000)},
      {"a table past the end", withWord(16, static_cast<std::uint32_t>(good.bytes.size()))},
      {"the tables cut off", good.bytes.substr(0, 40)},
  };
  Language language;
  for (const auto& [what, bytes] : cases) {
    EXPECT_TRUE(BuildCatalogIndex(bytes).empty()) << what;
    language.catalog = OpenCatalog(bytes, good.index.data(), good.index.size());
    EXPECT_EQ(language.catalog.count, 0u) << what;
    EXPECT_EQ(Tr(language, "January"), "January") << what;
  }
  EXPECT_EQ(OpenCatalog(good.bytes, nullptr, 0).count, 0u);
  EXPECT_EQ(OpenCatalog(good.bytes, good.index.data(), good.index.size() - 1).count, 0u);
  EXPECT_EQ(OpenCatalog(good.bytes, good.index.data(), good.index.size()).count, kSample.size());
}

// An entry that points outside the file is read as empty, never past the
// end; a slot that names no entry is passed over.
TEST(Catalog, EntryOrSlotPointingOutsideIsPassedOver) {
  OwnedCatalog owned = Owned(BuildMo(kSample));
  const Catalog intact = owned.Open();
  // Sorted: "", "1 entry", "Jan", "January", "May", "Zebra", the contexts.
  ASSERT_EQ(CatalogEntryAt(intact, 3).original, "January");
  PutWord(owned.bytes, intact.translationsAt + 8 * 3 + 4, 0xfffffff0, false);  // its translation's offset
  PutWord(owned.bytes, intact.originalsAt + 8 * 2, 0xfffffff0, false);         // the length of "Jan"
  const Catalog catalog = owned.Open();
  EXPECT_EQ(CatalogEntryAt(catalog, 3).translation, "");
  EXPECT_EQ(CatalogEntryAt(catalog, 2).original, "");
  EXPECT_EQ(CatalogEntryAt(catalog, 99).original, "");
  EXPECT_EQ(Found(catalog, "", "Zebra"), "Zebra!");
  EXPECT_EQ(Found(catalog, "", "Jan"), "(none)");
  const Language german{&kLanguages.at(1), catalog};
  EXPECT_EQ(Tr(german, "January"), "January");

  // Every slot taken, all but one by entries that do not exist: the lookup
  // still ends, and still finds the one.
  OwnedCatalog full = Owned(BuildMo(kSample));
  const auto zebra = std::find(full.index.begin(), full.index.end(), 6u);
  ASSERT_NE(zebra, full.index.end());
  const auto zebraSlot = static_cast<std::size_t>(zebra - full.index.begin());
  for (std::uint32_t& slot : full.index) slot = 1000;
  full.index.at(zebraSlot) = 6;
  EXPECT_EQ(Found(full.Open(), "", "Zebra"), "Zebra!");
  EXPECT_EQ(Found(full.Open(), "", "Nowhere"), "(none)");
}

TEST(Catalog, PluralFormsAreTakenInTurn) {
  const std::string_view forms = "one\0two\0\0four"sv;
  EXPECT_EQ(PluralForm(forms, 0).value_or("(none)"), "one");
  EXPECT_EQ(PluralForm(forms, 1).value_or("(none)"), "two");
  EXPECT_EQ(PluralForm(forms, 2).value_or("(none)"), "");
  EXPECT_EQ(PluralForm(forms, 3).value_or("(none)"), "four");
  EXPECT_EQ(PluralForm(forms, 4).value_or("(none)"), "(none)");
  EXPECT_EQ(PluralForm("alone", 0).value_or("(none)"), "alone");
}

// A catalog with fewer forms than its language's rule, or an empty form,
// prints that count in English rather than a wrong or empty form.
TEST(Catalog, MissingOrEmptyPluralFormFallsBackToEnglish) {
  const OwnedCatalog owned = Owned(BuildMo({{"", "Language: ru\n"},
                                            {std::string("1 entry\0%i entries"sv), std::string("%i з\0"sv)},
                                            {std::string("1 file\0%i files"sv), "%i ф"}}));
  const Language russian{&kLanguages.at(4), owned.Open()};
  ASSERT_EQ(russian.row->code, "ru");
  EXPECT_EQ(TrN(russian, "1 entry", "%i entries", 21), "%i з");
  EXPECT_EQ(TrN(russian, "1 entry", "%i entries", 2), "%i entries");  // the empty form
  EXPECT_EQ(TrN(russian, "1 entry", "%i entries", 5), "%i entries");  // no third form
  EXPECT_EQ(TrN(russian, "1 file", "%i files", 1), "%i ф");
  EXPECT_EQ(TrN(russian, "1 file", "%i files", 3), "%i files");
  // Printed alone, a counted text takes its first form.
  EXPECT_EQ(Tr(russian, "1 entry"), "%i з");
  EXPECT_EQ(TrN(russian, "1 day", "%i days", 1), "1 day");
}

}  // namespace
}  // namespace vellumo
