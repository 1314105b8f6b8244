#include "console_banner.h"

#include "platform/console.h"
#include "text/output.h"

namespace vellumo {

// The texts are padded to 80 columns so that each coloured bar spans the
// line. Entries 5 to 9 belong to the help page only.
void ShowConsoleBanner(const BannerTable& bannerLines, std::string_view website) {
  SetConsoleColour(kColourWhiteOnBlue);
  EmitFormat("%-80s\n", std::get<0>(bannerLines));
  SetConsoleColour(kColourGreyOnBlack);
  EmitFormat("%s\n", std::get<1>(bannerLines));
  EmitFormat("%-80s\n", std::get<2>(bannerLines));
  SetConsoleColour(kColourRedOnBlack);
  EmitFormat("%s\n", std::get<3>(bannerLines));
  EmitFormat("%-80s\n", std::get<4>(bannerLines));
  SetConsoleColour(kColourGreyOnBlack);
  EmitFormat("\nVisit %s for more information\n\n", website);
  PromptForKey("Press a key...");
}

}  // namespace vellumo
