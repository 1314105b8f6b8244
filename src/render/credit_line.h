#pragma once
// The credit lines of the page footers, built in one place from the product's
// constants so that every page names the same version, maker and year.
#include <string>

namespace vellumo {

// "Vellumo v1.27 - " + maker's credit + year: the guestbook, setup and editor
// footers (and the first banner line says the same).
std::string CreditLine();

// "Vellumo v1.27 - " + release date + maker's credit: the administration footer.
std::string ReleaseCreditLine();

}  // namespace vellumo
