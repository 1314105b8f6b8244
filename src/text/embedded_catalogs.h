#pragma once
// The program's own catalogs, compiled into it: the build turns each
// po/<name>.po into a .mo with msgfmt, and tools/embed_catalogs.cpp writes
// its bytes and its index into a generated source (po/catalogs.cmake), so
// there is nothing to install and nothing to read at run time.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/catalog.h"

namespace vellumo {

struct EmbeddedCatalog {
  std::string_view name;  // the file's name: po/<name>.po
  std::string_view bytes;
  const std::uint32_t* index;
  std::size_t slots;
};

struct EmbeddedCatalogList {
  const EmbeddedCatalog* first = nullptr;
  std::size_t count = 0;
  const EmbeddedCatalog* begin() const { return first; }
  const EmbeddedCatalog* end() const { return first + count; }
};

// Every embedded catalog; defined by the generated source.
EmbeddedCatalogList EmbeddedCatalogs();

// The embedded catalog of that name, opened; one without entries when there
// is none.
Catalog OpenEmbeddedCatalog(std::string_view name);

}  // namespace vellumo
