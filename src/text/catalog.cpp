// This file stands alone (the build's catalog tool compiles it by itself),
// so it uses nothing of the program beyond its own header.
#include "text/catalog.h"

#include <cstring>

namespace vellumo {
namespace {

// The first word of every .mo file, as read in the byte order it was written in.
constexpr std::uint32_t kMoMagic = 0x950412de;
constexpr std::size_t kMoHeaderSize = 28;
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kRevisionAt = 4;
constexpr std::size_t kCountAt = 8;
constexpr std::size_t kOriginalsAt = 12;
constexpr std::size_t kTranslationsAt = 16;
// Revision 1 adds strings that vary with the system (<inttypes.h> macros),
// which msgfmt writes only for such formats; the tables read here are the
// same in both.
constexpr std::uint32_t kNewestMajorRevision = 1;
constexpr std::size_t kTableEntrySize = 8;
constexpr char kContextSeparator = '\x04';

constexpr bool kHostBigEndian = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;

// A word at `at`, which the caller has checked lies inside the bytes. The
// file's byte order is read from its magic number, so a catalog compiled on
// any machine reads the same.
std::uint32_t ReadWord(std::string_view bytes, std::size_t at, bool bigEndian) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return bigEndian == kHostBigEndian ? value : __builtin_bswap32(value);
}

// The text of a (length, offset) pair of a table; empty when it points
// outside the bytes.
std::string_view TableText(const Catalog& catalog, std::uint32_t tableAt, std::uint32_t entry) {
  const std::size_t at = tableAt + static_cast<std::size_t>(entry) * kTableEntrySize;
  const std::uint32_t length = ReadWord(catalog.bytes, at, catalog.bigEndian);
  const std::uint32_t offset = ReadWord(catalog.bytes, at + 4, catalog.bigEndian);
  if (offset > catalog.bytes.size() || length > catalog.bytes.size() - offset) return {};
  return catalog.bytes.substr(offset, length);
}

bool TableFits(std::string_view bytes, std::uint32_t tableAt, std::uint32_t count) {
  return tableAt <= bytes.size() &&
         static_cast<std::uint64_t>(count) * kTableEntrySize <= bytes.size() - tableAt;
}

// memcmp's pointers must be valid even for no bytes, which an empty view's
// need not be.
bool StartsWithBytes(const char* at, std::string_view bytes) {
  return bytes.empty() || std::memcmp(at, bytes.data(), bytes.size()) == 0;
}

std::size_t KeySize(std::string_view context, std::string_view text) {
  return context.empty() ? text.size() : context.size() + 1 + text.size();
}

// Whether the original (up to its first NUL: a plural follows it) is the
// key: the context, "\x04" and the text, or the text alone.
bool IsKey(std::string_view original, std::string_view context, std::string_view text) {
  const std::size_t keySize = KeySize(context, text);
  if (original.size() < keySize || (original.size() > keySize && original[keySize] != '\0')) return false;
  if (context.empty()) return StartsWithBytes(original.data(), text);
  return StartsWithBytes(original.data(), context) && original[context.size()] == kContextSeparator &&
         StartsWithBytes(original.data() + context.size() + 1, text);
}

// Up to eight bytes from `at` as one number, the first byte lowest on every
// machine, so that the index made by the build finds the same slots here.
std::uint64_t ReadBytes(std::string_view text, std::size_t at) {
  std::uint64_t value = 0;
  if (at >= text.size()) return value;
  // A whole word is one load; only a text shorter than one copies less.
  if (text.size() - at >= sizeof value) std::memcpy(&value, text.data() + at, sizeof value);
  else std::memcpy(&value, text.data() + at, text.size() - at);
  return kHostBigEndian ? __builtin_bswap64(value) : value;
}

// The length and the words at the start, the middle and the end: texts of
// a catalog that agree in all of these are rare, and they still only share
// a chain of slots.
std::uint64_t TextHash(std::string_view text) {
  const std::size_t size = text.size();
  const std::uint64_t first = ReadBytes(text, 0);
  const std::uint64_t middle = size > 8 ? ReadBytes(text, size / 2 - 4) : 0;
  const std::uint64_t last = size > 8 ? ReadBytes(text, size - 8) : 0;
  std::uint64_t hash = size * 0x9e3779b97f4a7c15ULL;
  hash ^= first * 0xbf58476d1ce4e5b9ULL;
  hash ^= (middle * 0x94d049bb133111ebULL) >> 7;
  hash ^= (last * 0xd6e8feb86659fd93ULL) >> 13;
  hash ^= hash >> 31;
  hash *= 0x94d049bb133111ebULL;
  return hash ^ (hash >> 29);
}

std::size_t SlotCountFor(std::uint32_t count) {
  std::size_t slots = 2;
  while (slots < 2 * static_cast<std::size_t>(count)) slots *= 2;
  return slots;
}

// Catalog without an index: the header facts only.
Catalog ReadHeader(std::string_view bytes) {
  Catalog catalog;
  if (bytes.size() < kMoHeaderSize) return catalog;
  const bool bigEndian = ReadWord(bytes, kMagicAt, true) == kMoMagic;
  if (!bigEndian && ReadWord(bytes, kMagicAt, false) != kMoMagic) return catalog;
  if (ReadWord(bytes, kRevisionAt, bigEndian) >> 16 > kNewestMajorRevision) return catalog;
  const std::uint32_t count = ReadWord(bytes, kCountAt, bigEndian);
  const std::uint32_t originalsAt = ReadWord(bytes, kOriginalsAt, bigEndian);
  const std::uint32_t translationsAt = ReadWord(bytes, kTranslationsAt, bigEndian);
  if (!TableFits(bytes, originalsAt, count) || !TableFits(bytes, translationsAt, count)) return catalog;
  catalog.bytes = bytes;
  catalog.count = count;
  catalog.originalsAt = originalsAt;
  catalog.translationsAt = translationsAt;
  catalog.bigEndian = bigEndian;
  return catalog;
}

}  // namespace

Catalog OpenCatalog(std::string_view bytes, const std::uint32_t* index, std::size_t slots) {
  const bool powerOfTwo = slots > 0 && (slots & (slots - 1)) == 0;
  if (index == nullptr || !powerOfTwo) return {};
  Catalog catalog = ReadHeader(bytes);
  if (catalog.count == 0) return {};
  catalog.index = index;
  catalog.indexMask = slots - 1;
  return catalog;
}

CatalogEntry CatalogEntryAt(const Catalog& catalog, std::uint32_t entry) {
  if (entry >= catalog.count) return {};
  return {TableText(catalog, catalog.originalsAt, entry), TableText(catalog, catalog.translationsAt, entry)};
}

std::uint64_t CatalogKeyHash(std::string_view context, std::string_view text) {
  const std::uint64_t hash = TextHash(text);
  return context.empty() ? hash : hash ^ (TextHash(context) * 0x9e3779b97f4a7c15ULL);
}

std::vector<std::uint32_t> BuildCatalogIndex(std::string_view bytes) {
  const Catalog catalog = ReadHeader(bytes);
  if (catalog.count == 0) return {};
  std::vector<std::uint32_t> slots(SlotCountFor(catalog.count), 0);
  const std::size_t mask = slots.size() - 1;
  for (std::uint32_t entry = 0; entry < catalog.count; ++entry) {
    const std::string_view original = TableText(catalog, catalog.originalsAt, entry);
    const std::string_view key = original.substr(0, original.find('\0'));
    const std::size_t separator = key.find(kContextSeparator);
    const std::uint64_t hash = separator == std::string_view::npos
                                   ? CatalogKeyHash({}, key)
                                   : CatalogKeyHash(key.substr(0, separator), key.substr(separator + 1));
    std::size_t slot = hash & mask;
    while (slots[slot] != 0) slot = (slot + 1) & mask;
    slots[slot] = entry + 1;
  }
  return slots;
}

namespace {

// Slots are taken in turn from the key's own until a free one; a slot that
// names no entry (an index that does not fit the bytes) is passed over, and
// a lookup never takes more turns than there are slots.
std::optional<CatalogEntry> FindEntry(const Catalog& catalog, std::string_view context, std::string_view text) {
  if (catalog.count == 0) return std::nullopt;
  std::size_t slot = CatalogKeyHash(context, text) & catalog.indexMask;
  for (std::size_t turn = 0; turn <= catalog.indexMask; ++turn, slot = (slot + 1) & catalog.indexMask) {
    const std::uint32_t numbered = catalog.index[slot];
    if (numbered == 0) return std::nullopt;
    if (numbered > catalog.count) continue;
    const std::string_view original = TableText(catalog, catalog.originalsAt, numbered - 1);
    if (IsKey(original, context, text)) {
      return CatalogEntry{original, TableText(catalog, catalog.translationsAt, numbered - 1)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> FindTranslation(const Catalog& catalog, std::string_view context,
                                                std::string_view text) {
  const std::optional<CatalogEntry> entry = FindEntry(catalog, context, text);
  if (!entry) return std::nullopt;
  return entry->translation;
}

// Only an entry whose original goes on past the key has a plural, and forms
// to cut: a page's texts are looked up without searching theirs for a NUL.
std::optional<std::string_view> FindSingularTranslation(const Catalog& catalog, std::string_view context,
                                                        std::string_view text) {
  const std::optional<CatalogEntry> entry = FindEntry(catalog, context, text);
  if (!entry) return std::nullopt;
  if (entry->original.size() == KeySize(context, text)) return entry->translation;
  return entry->translation.substr(0, entry->translation.find('\0'));
}

std::optional<std::string_view> PluralForm(std::string_view forms, std::size_t index) {
  for (; index > 0; --index) {
    const std::size_t end = forms.find('\0');
    if (end == std::string_view::npos) return std::nullopt;
    forms.remove_prefix(end + 1);
  }
  return forms.substr(0, forms.find('\0'));
}

std::optional<std::string_view> CatalogHeader(const Catalog& catalog, std::string_view name) {
  const std::optional<std::string_view> header = FindTranslation(catalog, {}, {});
  if (!header) return std::nullopt;
  std::string_view rest = *header;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    if (line.size() > name.size() && line.substr(0, name.size()) == name && line[name.size()] == ':') {
      line.remove_prefix(name.size() + 1);
      while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
      return line;
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return std::nullopt;
}

}  // namespace vellumo
