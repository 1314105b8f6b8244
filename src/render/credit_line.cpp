/*
 * Builds the footer credit strings from the product constants; the two differ only in whether the
 * year or the release date appears, and where.
 */
#include "render/credit_line.h"

#include "support/product.h"
#include "text/format.h"

namespace vellumo {

std::string CreditLine() {
  return Format("%s %s - %s %s", kProductName, kProductVersion, kMakerCredit, kReleaseYear);
}

std::string ReleaseCreditLine() {
  return Format("%s %s - %s %s", kProductName, kProductVersion, kReleaseDate, kMakerCredit);
}

}  // namespace vellumo
