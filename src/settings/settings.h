#pragma once
// Loading the program's settings by the rows of the settings table
// (setting_table.h); creating a missing settings file; saving a book's
// configuration.
//
// The `Config` section holds the program-wide settings, each book's own
// section its settings. A key that the book may override (the SMTP keys,
// AdminFilter, SetupFilter, HelpIndex, SecurePost, BlockHotmail,
// DeleteBackups) is read from `Config` and then again from the book's
// section; ProgramSettings holds the value in force for the request's book.
// A missing or empty value always leaves the default in force, so a setting
// saved as empty falls back to its default.
#include <string>
#include <string_view>

#include "platform/data_file.h"
#include "settings/ini.h"
#include "settings/setting_table.h"
#include "text/limits.h"

namespace vellumo {

// A book's offline switch: the administrator's to set, through Lock and
// Unlock, and nobody else's.
constexpr std::string_view kLockedKey = "Locked";

// The free-mail domain that `BlockHotmail` refuses.
constexpr std::string_view kBlockHotmailDomain = "hotmail.com";

// What loading needs to know about the request.
struct SettingsInputs {
  std::string settingsPath;
  std::string programDirectory;  // empty, or ending in '/'
  std::string bookName;          // the book's name as decoded
  std::string bookSection;       // the section's name: the book's decoded name
};


// Every setting and path at its default, as a request without a settings
// file is served: the position is then 1.
LoadedSettings DefaultSettings(const SettingsInputs& inputs);

// Reads `Config`, then the book's section, over the defaults. The record
// count and the position both start at the book's RecordCount.
LoadedSettings LoadSettings(const SettingsInputs& inputs);

// Writes the program-wide defaults into `Config`, in this order: AdminFilter,
// AllowNewBooks, SecurePost, WildcardIPBlock, RawCGI, BlockHotmail,
// DeleteBackups, AutoConvertDB.
bool CreateSettingsFile(const std::string& settingsPath);

// Writes, as one change of the file, what the setup form saves: every row
// of the settings table saved always or unless at its default
// (setting_table.h), in the table's order; a `Config` row into `Config`,
// every other row into the book's section. An empty text deletes its key, so
// the default stands then, and no request sees half a configuration.
WriteFailure SaveBookSettings(const std::string& settingsPath, std::string_view bookSection,
                              const LoadedSettings& settings);

// The writes SaveBookSettings makes, in its order, for a caller that adds
// its own to the same change.
std::vector<IniWrite> SavedBookWrites(std::string_view bookSection, const LoadedSettings& settings);

// The host without a leading "http://" or "https://" (any case), when the
// whole value is longer than 8 characters; otherwise unchanged.
std::string HostWithoutScheme(std::string_view host);

}  // namespace vellumo
