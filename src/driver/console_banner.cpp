#include "driver/console_banner.h"

#include "platform/console.h"
#include "text/output.h"

namespace vellumo {

// The texts are padded to 80 columns so that each coloured bar spans the
// line. Entries 5 to 9 belong to the help page only.
void ShowConsoleBanner(Output& out, const BannerTable& bannerLines, std::string_view website) {
  SetConsoleColour(out, kColourWhiteOnBlue);
  out.EmitFormat("%-80s\n", std::get<0>(bannerLines));
  SetConsoleColour(out, kColourGreyOnBlack);
  out.EmitFormat("%s\n", std::get<1>(bannerLines));
  out.EmitFormat("%-80s\n", std::get<2>(bannerLines));
  SetConsoleColour(out, kColourRedOnBlack);
  out.EmitFormat("%s\n", std::get<3>(bannerLines));
  out.EmitFormat("%-80s\n", std::get<4>(bannerLines));
  SetConsoleColour(out, kColourGreyOnBlack);
  out.EmitFormat("\nVisit %s for more information\n\n", website);
  PromptForKey(out, "Press a key...");
}

}  // namespace vellumo
