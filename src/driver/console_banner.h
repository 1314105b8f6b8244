#pragma once
// What a start from a console, not from a web server, shows: the banner's
// first five lines in colour, the website, and a key wait.
#include <string_view>

#include "support/product.h"
#include "text/output.h"

namespace vellumo {

void ShowConsoleBanner(Output& out, const BannerTable& bannerLines, std::string_view website);

}  // namespace vellumo
