#pragma once
// The credit lines of the page footers, built in one place from the product's
// constants so that every page names the same version, maker and year.
#include <string>

namespace vellumo {

// Name, version, " - ", maker's credit and year: the guestbook, setup and
// editor footers (and the first banner line says the same).
std::string CreditLine();

// Name, version, " - ", release date and maker's credit: the administration
// footer.
std::string ReleaseCreditLine();

}  // namespace vellumo
