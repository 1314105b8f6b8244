#include "settings/settings.h"

#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "settings/ini.h"
#include "text/limits.h"
#include "text/number.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr std::string_view kConfigSection = "Config";
constexpr int kNoUpperLimit = std::numeric_limits<int>::max();

// Where a key's value lands in the loaded settings.
template <auto Member>
auto& InProgram(LoadedSettings& settings) { return settings.program.*Member; }
template <auto Member>
auto& InBook(LoadedSettings& settings) { return settings.book.*Member; }
template <auto Member>
auto& InPaths(LoadedSettings& settings) { return settings.*Member; }

struct TextKey {
  std::string_view name;
  std::string& (*field)(LoadedSettings&);
  bool noneEmpties;  // the value "none" (any case) sets the empty text
};

struct FlagKey {
  std::string_view name;
  bool& (*field)(LoadedSettings&);
};

struct NumberKey {
  std::string_view name;
  int& (*field)(LoadedSettings&);
  int low;
  int high;
};

constexpr std::array<TextKey, 11> kConfigTextKeys = {{
    {"AdminFilter", InProgram<&ProgramSettings::adminFilter>, false},
    {"SetupFilter", InProgram<&ProgramSettings::setupFilter>, false},
    {"SMTPApplication", InProgram<&ProgramSettings::smtpApplication>, false},
    {"SMTPCommand", InProgram<&ProgramSettings::smtpCommand>, false},
    {"SMTPTemplate", InProgram<&ProgramSettings::smtpTemplate>, false},
    {"HelpIndex", InProgram<&ProgramSettings::helpIndex>, true},
    {"TempPath", InPaths<&LoadedSettings::tempDirectory>, false},
    {"SignatureKey", InProgram<&ProgramSettings::signatureKey>, false},
    {"SiteAddress", InProgram<&ProgramSettings::siteAddress>, false},
    {"TrustedProxies", InProgram<&ProgramSettings::trustedProxies>, false},
    {"FrameAncestors", InProgram<&ProgramSettings::frameAncestors>, false},
}};

constexpr std::array<FlagKey, 13> kConfigFlagKeys = {{
    {"PurgeTempFiles", InProgram<&ProgramSettings::purgeTempFiles>},
    {"AllowNewBooks", InProgram<&ProgramSettings::allowNewBooks>},
    {"SecurePost", InProgram<&ProgramSettings::securePost>},
    {"WildcardIPBlock", InProgram<&ProgramSettings::wildcardIPBlock>},
    {"SendErrorHeaders", InProgram<&ProgramSettings::sendErrorHeaders>},
    {"RawCGI", InProgram<&ProgramSettings::rawCGI>},
    {"SendHeader", InProgram<&ProgramSettings::sendHeader>},
    {"UseGeoIP", InProgram<&ProgramSettings::useGeoIP>},
    {"IPBlockEnv", InProgram<&ProgramSettings::ipBlockEnv>},
    {"AutoConvertDB", InProgram<&ProgramSettings::autoConvertDB>},
    {"DeleteBackups", InProgram<&ProgramSettings::deleteBackups>},
    {"Debug", InProgram<&ProgramSettings::debug>},
    {"BlockHotmail", InProgram<&ProgramSettings::blockHotmail>},
}};

constexpr std::array<NumberKey, 9> kConfigNumberKeys = {{
    {"SleepDelay", InProgram<&ProgramSettings::sleepDelay>, 0, 60},
    {"BanDays", InProgram<&ProgramSettings::banDays>, 0, 3650},
    {"DailyBackups", InProgram<&ProgramSettings::dailyBackups>, 0, 366},
    {"MinFillSeconds", InProgram<&ProgramSettings::minFillSeconds>, 0, 60},
    {"PostLimit", InProgram<&ProgramSettings::postLimit>, 0, 1000},
    {"PostWindowMinutes", InProgram<&ProgramSettings::postWindowMinutes>, 0, 1440},
    {"MaxLinks", InProgram<&ProgramSettings::maxLinks>, 0, 1000},
    {"MaxBodyBytes", InProgram<&ProgramSettings::maxBodyBytes>, kLeastMaxBodyBytes,
     kMostMaxBodyBytes},
    {"HeldPerSender", InProgram<&ProgramSettings::heldPerSender>, 0, 500},
}};

constexpr std::array<TextKey, 15> kBookTextKeys = {{
    {"DataFile", InPaths<&LoadedSettings::dataPath>, false},
    {"KeywordFile", InPaths<&LoadedSettings::keywordPath>, false},
    {"Title", InBook<&BookSettings::title>, false},
    {"IPBlockFile", InPaths<&LoadedSettings::blockListPath>, false},
    {"CSSFile", InPaths<&LoadedSettings::cssHref>, false},
    {"Host", InBook<&BookSettings::host>, false},
    {"LogFile", InPaths<&LoadedSettings::logPath>, false},
    {"SMTPApplication", InProgram<&ProgramSettings::smtpApplication>, false},
    {"SMTPCommand", InProgram<&ProgramSettings::smtpCommand>, false},
    {"SMTPTemplate", InProgram<&ProgramSettings::smtpTemplate>, false},
    {"AdminFilter", InProgram<&ProgramSettings::adminFilter>, false},
    {"SetupFilter", InProgram<&ProgramSettings::setupFilter>, false},
    {"HelpIndex", InProgram<&ProgramSettings::helpIndex>, true},
    {"Moderation", InBook<&BookSettings::moderation>, false},
    {"HoldWordFile", InPaths<&LoadedSettings::holdWordPath>, false},
}};

constexpr std::array<FlagKey, 11> kBookFlagKeys = {{
    {"AllowLinks", InBook<&BookSettings::allowLinks>},
    {"AllowHTML", InBook<&BookSettings::allowHTML>},
    {"Locked", InBook<&BookSettings::locked>},
    {"SpamFilter", InBook<&BookSettings::spamFilter>},
    {"SecurePost", InProgram<&ProgramSettings::securePost>},
    {"BlockHotmail", InProgram<&ProgramSettings::blockHotmail>},
    {"ShowAdminLink", InBook<&BookSettings::showAdminLink>},
    {"DeleteBackups", InProgram<&ProgramSettings::deleteBackups>},
    {"ShowFrame", InBook<&BookSettings::showFrame>},
    {"ShowAddresses", InBook<&BookSettings::showAddresses>},
    {"ShortAddresses", InBook<&BookSettings::shortAddresses>},
}};

constexpr std::array<NumberKey, 6> kBookNumberKeys = {{
    {"RecordsPerPage", InBook<&BookSettings::recordsPerPage>, 1, 100},
    {"TableWidth", InBook<&BookSettings::tableWidth>, 1, 975},
    {"RecordCount", InBook<&BookSettings::recordCount>, 0, kNoUpperLimit},
    {"SMTPAlertLevel", InBook<&BookSettings::smtpAlertLevel>, 0, kNoUpperLimit},
    {"HeldAlertLevel", InBook<&BookSettings::heldAlertLevel>, 0, kNoUpperLimit},
    {"HeldDays", InBook<&BookSettings::heldDays>, 1, 3650},
}};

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

// The order in which a book's configuration is saved.
template <class T>
struct SavedKey {
  std::string_view name;
  T SavedBookSettings::*field;
};

constexpr std::array<SavedKey<std::string>, 10> kSavedTexts = {{
    {"CSSFile", &SavedBookSettings::cssFile},
    {"DataFile", &SavedBookSettings::dataFile},
    {"LogFile", &SavedBookSettings::logFile},
    {"IPBlockFile", &SavedBookSettings::ipBlockFile},
    {"KeywordFile", &SavedBookSettings::keywordFile},
    {"HelpIndex", &SavedBookSettings::helpIndex},
    {"Title", &SavedBookSettings::title},
    {"AdminFilter", &SavedBookSettings::adminFilter},
    {"SetupFilter", &SavedBookSettings::setupFilter},
    {"Host", &SavedBookSettings::host},
}};

constexpr std::array<SavedKey<bool>, 8> kSavedFlags = {{
    {"AllowLinks", &SavedBookSettings::allowLinks},
    {"AllowHTML", &SavedBookSettings::allowHTML},
    {"BlockHotmail", &SavedBookSettings::blockHotmail},
    {"SpamFilter", &SavedBookSettings::spamFilter},
    {"ShowAdminLink", &SavedBookSettings::showAdminLink},
    {"ShowFrame", &SavedBookSettings::showFrame},
    {"ShowAddresses", &SavedBookSettings::showAddresses},
    {"ShortAddresses", &SavedBookSettings::shortAddresses},
}};

constexpr std::array<SavedKey<int>, 3> kSavedNumbers = {{
    {"SMTPAlertLevel", &SavedBookSettings::smtpAlertLevel},
    {"TableWidth", &SavedBookSettings::tableWidth},
    {"RecordsPerPage", &SavedBookSettings::recordsPerPage},
}};

// Only a non-empty value replaces a default.
std::optional<std::string> ReadValue(const std::string& path, std::string_view section,
                                     std::string_view key) {
  std::optional<std::string> value = GetIniString(path, section, key);
  if (!value || value->empty()) return std::nullopt;
  value->resize(std::min(value->size(), kMaxSettingValue));
  return value;
}

template <std::size_t N>
void ReadTexts(const std::array<TextKey, N>& keys, const std::string& path, std::string_view section,
               LoadedSettings& settings) {
  for (const TextKey& key : keys) {
    std::optional<std::string> value = ReadValue(path, section, key.name);
    if (!value) continue;
    if (key.noneEmpties && EqualsNoCase(*value, "none")) value->clear();
    key.field(settings) = std::move(*value);
  }
}

template <std::size_t N>
void ReadFlags(const std::array<FlagKey, N>& keys, const std::string& path, std::string_view section,
               LoadedSettings& settings) {
  for (const FlagKey& key : keys) {
    bool flag = false;
    if (GetIniBool(path, section, key.name, flag)) key.field(settings) = flag;
  }
}

template <std::size_t N>
void ReadNumbers(const std::array<NumberKey, N>& keys, const std::string& path,
                 std::string_view section, LoadedSettings& settings) {
  for (const NumberKey& key : keys) {
    std::optional<std::string> value = ReadValue(path, section, key.name);
    if (value) key.field(settings) = ClampInt(ParseLeadingInt(*value), key.low, key.high);
  }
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
  settings.dataPath = directory + inputs.bookName + ".dat";
  settings.keywordPath = directory + "Vellumo-keywords.txt";
  settings.blockListPath = directory + "Vellumo-ipblock.txt";
  settings.logPath = directory + inputs.bookName + ".csv";
  settings.cssHref = "/css/" + inputs.bookName + ".css";
  settings.tempDirectory = directory;
  settings.holdWordPath = directory + "Vellumo-holdwords.txt";
  settings.position = 1;
  return settings;
}

LoadedSettings LoadSettings(const SettingsInputs& inputs) {
  const std::string& path = inputs.settingsPath;
  const std::string& book = inputs.bookSection;
  const IniReadingScope oneVersion(path);
  LoadedSettings settings = DefaultSettings(inputs);
  ReadTexts(kConfigTextKeys, path, kConfigSection, settings);
  ReadFlags(kConfigFlagKeys, path, kConfigSection, settings);
  ReadNumbers(kConfigNumberKeys, path, kConfigSection, settings);
  ReadTexts(kBookTextKeys, path, book, settings);
  ReadFlags(kBookFlagKeys, path, book, settings);
  ReadNumbers(kBookNumberKeys, path, book, settings);
  settings.tempDirectory = WithTrailingSeparator(settings.tempDirectory);
  settings.book.host = HostWithoutScheme(settings.book.host);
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

WriteFailure SaveBookSettings(const SavedBookSettings& settings) {
  return SaveIniBatch(settings.settingsPath, SavedBookWrites(settings));
}

std::vector<IniWrite> SavedBookWrites(const SavedBookSettings& settings) {
  const std::string& book = settings.bookSection;
  std::vector<IniWrite> writes;
  writes.push_back({std::string(kConfigSection), "AllowNewBooks",
                    std::string(IniFlagText(settings.allowNewBooks))});
  for (const auto& key : kSavedTexts) {
    writes.push_back({book, std::string(key.name), settings.*key.field});
  }
  for (const auto& key : kSavedFlags) {
    writes.push_back({book, std::string(key.name), std::string(IniFlagText(settings.*key.field))});
  }
  for (const auto& key : kSavedNumbers) {
    writes.push_back({book, std::string(key.name), IntegerToText(settings.*key.field)});
  }
  // An empty value deletes the key: the default stands then.
  const BookSettings defaults;
  const auto unlessDefault = [](const std::string& value, const std::string& standard) {
    return value == standard ? std::string() : value;
  };
  writes.push_back({book, "Moderation", unlessDefault(settings.moderation, defaults.moderation)});
  writes.push_back({book, "HeldAlertLevel", unlessDefault(IntegerToText(settings.heldAlertLevel),
                                                          IntegerToText(defaults.heldAlertLevel))});
  writes.push_back({book, "HeldDays", unlessDefault(IntegerToText(settings.heldDays),
                                                    IntegerToText(defaults.heldDays))});
  return writes;
}

}  // namespace vellumo
