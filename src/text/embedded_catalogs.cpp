/*
 * Scans the generated list in order and opens the first catalog whose name matches exactly.
 */
#include "text/embedded_catalogs.h"

namespace vellumo {

Catalog OpenEmbeddedCatalog(std::string_view name) {
  for (const EmbeddedCatalog& catalog : EmbeddedCatalogs()) {
    if (catalog.name == name) return OpenCatalog(catalog.bytes, catalog.index, catalog.slots);
  }
  return {};
}

}  // namespace vellumo
