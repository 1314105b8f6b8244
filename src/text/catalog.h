#pragma once
// Translation catalogs as gettext's msgfmt compiles them (.mo files), with
// an index for lookups.
//
// A .mo file is a header of 32-bit words and two tables of (length, offset)
// pairs: the original texts and their translations, in the same order. A
// text with a context is stored as "context\x04text"; a text with a plural
// as "singular\0plural", and its translation as the forms one after
// another, separated by NULs. The entry of the empty original holds the
// catalog's header lines.
//
// The originals are sorted for a binary search, but that compares bytes of
// some nine originals per lookup in a catalog of a few hundred page texts,
// and a page prints a hundred texts. So each catalog carries an index made
// when the program is built (tools/embed_catalogs.cpp): an open-addressing
// table keyed by a hash of a key's length and three words of it. A lookup
// is that hash, a slot or two and one comparison of the key with the
// original found. Measured with callgrind on a catalog of 500 texts of
// thirty characters or so: about 275 instructions a lookup, where a binary
// search comparing byte by byte took 1,900. Nothing is allocated.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vellumo {

// A compiled catalog with its index: the bytes of the .mo, the header facts
// a lookup needs, and the index's slots, each an entry's number plus one (0:
// free), a power of two of them. A catalog whose bytes are not a well-formed
// .mo, or whose index is not a power of two, has no entries: every lookup in
// it fails, so the texts print untranslated.
struct Catalog {
  std::string_view bytes;
  std::uint32_t count = 0;
  std::uint32_t originalsAt = 0;
  std::uint32_t translationsAt = 0;
  bool bigEndian = false;
  const std::uint32_t* index = nullptr;
  std::size_t indexMask = 0;  // slots - 1
};

Catalog OpenCatalog(std::string_view bytes, const std::uint32_t* index, std::size_t slots);

// One entry, whole: the original with its context and plural, the
// translation with all its forms. Both are empty for an index past the end or
// an entry that points outside the catalog.
struct CatalogEntry {
  std::string_view original;
  std::string_view translation;
};
CatalogEntry CatalogEntryAt(const Catalog& catalog, std::uint32_t entry);

// The hash under which the index files a key (a context, empty for none,
// and a text).
std::uint64_t CatalogKeyHash(std::string_view context, std::string_view text);

// The index of the .mo bytes' entries, for OpenCatalog: twice as many
// slots as entries or more, so that a lookup seldom looks past its first
// slot. Empty when the bytes are not a well-formed .mo.
std::vector<std::uint32_t> BuildCatalogIndex(std::string_view bytes);

// The translation of text in the context (empty: a text without context),
// with all its forms when it has a plural; nothing when the catalog lacks it.
// The view points into the catalog's bytes.
std::optional<std::string_view> FindTranslation(const Catalog& catalog, std::string_view context,
                                                std::string_view text);
// The same for a text printed alone, not counted: the first form when the
// entry has a plural (xgettext makes one entry of a text that the sources
// use both ways).
std::optional<std::string_view> FindSingularTranslation(const Catalog& catalog, std::string_view context,
                                                        std::string_view text);

// Form `index` (from 0) of a translation whose forms are separated by NULs;
// nothing when it has fewer forms.
std::optional<std::string_view> PluralForm(std::string_view forms, std::size_t index);

// The value of a header line of the catalog ("Plural-Forms", "Language"),
// without its line end; nothing when the header lacks it.
std::optional<std::string_view> CatalogHeader(const Catalog& catalog, std::string_view name);

}  // namespace vellumo
