#pragma once
// The program's fixed identity: name, version, maker's credit, release date
// and website, and the banner texts shown by a console start and by the help
// page. Kept as constants so that every page and the console say the same.
#include <array>
#include <cstddef>
#include <string_view>

namespace vellumo {

inline constexpr std::string_view kProductName = "Vellumo";
// The only place the version is written: every page, the feed, the banner
// and the help page take it from here.
inline constexpr std::string_view kProductVersion = "v1.27";
inline constexpr std::string_view kProductWebsite = "https://vellumo.org/";
inline constexpr std::string_view kMakerCredit = "by the Vellumo developers";
inline constexpr std::string_view kReleaseDate = "14 December 2026";
inline constexpr std::string_view kReleaseYear = "2026";

// Text joined from constants when the program is compiled, so that a text
// made of them (the banner's credit line) repeats none of them.
template <std::size_t Size>
struct JoinedText {
  std::array<char, Size> bytes{};
  constexpr std::string_view view() const { return std::string_view(bytes.data(), Size); }
};

template <std::size_t Count>
constexpr std::size_t JoinedSize(const std::array<std::string_view, Count>& parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  return size;
}

// Size is JoinedSize(parts): a part that would not fit stops the compiler
// (at() throws, which no constant expression may).
template <std::size_t Size, std::size_t Count>
constexpr JoinedText<Size> Join(const std::array<std::string_view, Count>& parts) {
  JoinedText<Size> joined;
  std::size_t at = 0;
  for (std::string_view part : parts) {
    for (char c : part) joined.bytes.at(at++) = c;
  }
  return joined;
}

// "Vellumo " + version + " - " + maker's credit + " " + year.
inline constexpr std::array<std::string_view, 7> kCreditParts = {
    kProductName, " ", kProductVersion, " - ", kMakerCredit, " ", kReleaseYear};
inline constexpr auto kCreditText = Join<JoinedSize(kCreditParts)>(kCreditParts);

constexpr std::size_t kBannerLineCount = 10;
using BannerTable = std::array<std::string_view, kBannerLineCount>;

// Five texts, each followed by an empty line. Entry 0 is the credit line.
// The console shows entries 0 to 4; the help page shows all ten.
inline constexpr BannerTable BannerLines = {
    kCreditText.view(),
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
