/*
 * Loads a book's settings by starting from DefaultSettings and walking the settings table twice:
 * rows not kept to a book are read from `Config`, then rows not kept to `Config` are read from the
 * book's section. Because the book pass comes second, a row read in both passes ends with the
 * book's value. Each read goes through ReadSetting, which stores a flag, a number or a text shaped
 * by its rule, and leaves the default whenever the key gives nothing. Saving walks the same table
 * into one batch of INI writes, where SavedValue blanks a value that equals its default.
 */
#include "settings/settings.h"

#include <array>
#include <optional>
#include <vector>

#include "settings/ini.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kConfigSection = "Config";

struct FixedValue {
  std::string_view key;
  std::string_view value;
};

// A new settings file starts with these lines in `Config`.
constexpr std::array<FixedValue, 8> kNewFileConfig = {{
    {"AdminFilter", "127.0.0.1"},
    {"AllowNewBooks", "True"},
    {"SecurePost", "False"},
    {"WildcardIPBlock", "True"},
    {"RawCGI", "False"},
    {"BlockHotmail", "False"},
    {"DeleteBackups", "False"},
    {"AutoConvertDB", "False"},
}};

// Only a non-empty value replaces a default.
std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  std::optional<std::string> value = GetIniString(path, section, key);
  if (!value || value->empty()) return std::nullopt;
  // A value longer than kMaxSettingValue keeps only its first kMaxSettingValue characters.
  value->resize(std::min(value->size(), kMaxSettingValue));
  return value;
}

// A text as loading keeps it, by its rule.
std::string LoadedText(std::string text, TextRule rule) {
  // Under kNoneEmpties the word in any case, such as "NONE", loads as an empty text.
  if (rule == TextRule::kNoneEmpties && EqualsNoCase(text, "none")) return std::string();
  if (rule == TextRule::kHost) return HostWithoutScheme(text);
  if (rule == TextRule::kFolder) return WithTrailingSeparator(text);
  return text;
}

// A number is read by its leading digits and taken into its range; a flag
// is on for True, Yes or 1.
void ReadSetting(const SettingRow& row, const std::string& path, std::string_view section,
                 LoadedSettings& settings) {
  if (row.kind == SettingKind::kFlag) {
    bool flag = false;
    // The flag is stored only when GetIniBool reports success; otherwise the value already in
    // `settings` stays.
    if (GetIniBool(path, section, row.key, flag)) row.flag.at(settings) = flag;
    return;
  }
  std::optional<std::string> value = ReadValue(path, section, row.key);
  if (!value) return;
  if (row.kind == SettingKind::kNumber) {
    // The parsed number is held to row.low through row.high, so a value above row.high is stored
    // as row.high.
    row.number.at(settings) = ClampInt(ParseLeadingInt(*value), row.low, row.high);
  } else {
    row.text.at(settings) = LoadedText(std::move(*value), row.rule);
  }
}

// A value saved unless at its default is written empty at the default, which
// deletes its key.
std::string SavedValue(const SettingRow& row, const LoadedSettings& settings) {
  // The comparison is against a default-constructed LoadedSettings, built once, and not against
  // the paths DefaultSettings builds from a request's inputs.
  static const LoadedSettings defaults;
  const auto valueIn = [&row](const LoadedSettings& from) {
    switch (row.kind) {
      case SettingKind::kFlag:
        return std::string(IniFlagText(row.flag.of(from)));
      case SettingKind::kNumber:
        return IntegerToText(row.number.of(from));
      case SettingKind::kText:
        break;
    }
    // kText rows leave the switch through its break and reach this return.
    return row.text.of(from);
  };
  std::string value = valueIn(settings);
  if (row.save == SettingSave::kUnlessDefault && value == valueIn(defaults)) return std::string();
  return value;
}

}  // namespace

std::string HostWithoutScheme(std::string_view host) {
  if (host.size() > 8) {
    for (std::string_view scheme : {"http://", "https://"}) {
      if (StartsWithNoCase(host, scheme)) return std::string(host.substr(scheme.size()));
    }
  }
  return std::string(host);
}

LoadedSettings DefaultSettings(const SettingsInputs& inputs) {
  const std::string& directory = inputs.programDirectory;
  LoadedSettings settings;
  // The parts are joined with no separator added, so a directory "/srv/" and book "guests" give
  // "/srv/guests.dat".
  settings.dataPath = directory + inputs.bookName + ".dat";
  settings.keywordPath = directory + "Vellumo-keywords.txt";
  settings.blockListPath = directory + "Vellumo-ipblock.txt";
  settings.logPath = directory + inputs.bookName + ".csv";
  settings.cssHref = "/css/" + inputs.bookName + ".css";
  settings.tempDirectory = directory;
  settings.holdWordPath = directory + "Vellumo-holdwords.txt";
  // LoadSettings overwrites this with the book's RecordCount.
  settings.position = 1;
  return settings;
}

LoadedSettings LoadSettings(const SettingsInputs& inputs) {
  const std::string& path = inputs.settingsPath;
  const std::string& book = inputs.bookSection;
  // The scope is built before the first read and lives until the return, so every read below
  // happens inside it.
  const IniReadingScope oneVersion(path);
  LoadedSettings settings = DefaultSettings(inputs);
  for (const SettingRow& row : kSettingTable) {
    // kEither rows pass both filters and are read in both loops.
    if (row.section != SettingSection::kBook) ReadSetting(row, path, kConfigSection, settings);
  }
  for (const SettingRow& row : kSettingTable) {
    if (row.section != SettingSection::kConfig) ReadSetting(row, path, book, settings);
  }
  // True only when the book's section holds a non-empty DataFile.
  settings.dataFileNamed = ReadValue(path, book, "DataFile").has_value();
  settings.recordCount = settings.book.recordCount;
  settings.position = settings.book.recordCount;
  return settings;
}

bool CreateSettingsFile(const std::string& settingsPath) {
  std::vector<IniWrite> writes;
  for (const FixedValue& line : kNewFileConfig) {
    writes.push_back({std::string(kConfigSection), std::string(line.key), std::string(line.value)});
  }
  return WriteIniBatch(settingsPath, writes);
}

WriteFailure SaveBookSettings(const std::string& settingsPath, std::string_view bookSection,
                              const LoadedSettings& settings) {
  return SaveIniBatch(settingsPath, SavedBookWrites(bookSection, settings));
}

std::vector<IniWrite> SavedBookWrites(std::string_view bookSection, const LoadedSettings& settings) {
  std::vector<IniWrite> writes;
  for (const SettingRow& row : kSettingTable) {
    // kEither rows are not kConfig, so they are saved into the book's section.
    if (row.save == SettingSave::kNever) continue;
    const std::string_view section =
        row.section == SettingSection::kConfig ? kConfigSection : bookSection;
    writes.push_back({std::string(section), std::string(row.key), SavedValue(row, settings)});
  }
  return writes;
}

}  // namespace vellumo
