#pragma once
// The program's fixed identity: name, version, maker's credit, release date
// and website, and the banner texts shown by a console start and by the help
// page. Kept as constants so that every page and the console say the same.
#include <array>
#include <cstddef>
#include <string_view>

namespace vellumo {

inline constexpr std::string_view kProductName = "Vellumo";
inline constexpr std::string_view kProductVersion = "v1.27";
inline constexpr std::string_view kProductWebsite = "https://vellumo.org/";
inline constexpr std::string_view kMakerCredit = "by the Vellumo developers";
inline constexpr std::string_view kReleaseDate = "14 December 2026";
inline constexpr std::string_view kReleaseYear = "2026";

constexpr std::size_t kBannerLineCount = 10;
using BannerTable = std::array<std::string_view, kBannerLineCount>;

// Five texts, each followed by an empty line. Entry 0 is the credit line:
// "Vellumo " + version + " - " + maker's credit + " " + year. The console
// shows entries 0 to 4; the help page shows all ten.
inline constexpr BannerTable BannerLines = {
    "Vellumo v1.27 - by the Vellumo developers 2026",
    "",
    "A small CGI guestbook for Linux web servers",
    "",
    "Runs under Apache httpd, lighttpd and nginx (with fcgiwrap)",
    "",
    "Your configuration is stored in Vellumo.ini",
    "",
    "Syntax: http://&lt;your-host&gt;/cgi-bin/Vellumo[?help]",
    "",
};

}  // namespace vellumo
