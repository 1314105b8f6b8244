#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "scratch_dir.h"
#include "settings/ini.h"
#include "settings/settings.h"

namespace vellumo {
namespace {

using std::string;

class SettingsTest : public ::testing::Test {
 protected:
  SettingsInputs Inputs(string section = "Family") const {
    return SettingsInputs{box.path("Vellumo.ini"), box.dir() + "/", "Family", section};
  }
  // Loads from a file holding the given Config and Family sections.
  LoadedSettings Load(const string& config, const string& family) {
    box.write("Vellumo.ini", "[Config]\r\n" + config + "[Family]\r\n" + family);
    ForgetIniSnapshots();  // each case rewrites the file in place
    return LoadSettings(Inputs());
  }

  ScratchDir box;
};

TEST_F(SettingsTest, WithoutAFileEverySettingHasItsDefault) {
  const string dir = box.dir() + "/";
  for (const LoadedSettings& s : {DefaultSettings(Inputs()), LoadSettings(Inputs())}) {
    EXPECT_EQ(s.program.adminFilter, "127.0.0.1");
    EXPECT_EQ(s.program.setupFilter, "");
    EXPECT_TRUE(s.program.purgeTempFiles && s.program.allowNewBooks && s.program.wildcardIPBlock &&
                s.program.sendErrorHeaders && s.program.sendHeader && s.program.useGeoIP &&
                s.program.ipBlockEnv);
    EXPECT_FALSE(s.program.securePost || s.program.rawCGI || s.program.autoConvertDB ||
                 s.program.deleteBackups || s.program.debug || s.program.blockHotmail);
    EXPECT_EQ(s.program.sleepDelay, 5);
    EXPECT_EQ(s.program.banDays, 7);
    EXPECT_EQ(s.program.minFillSeconds, 3);
    EXPECT_EQ(s.program.postLimit, 3);
    EXPECT_EQ(s.program.postWindowMinutes, 10);
    EXPECT_EQ(s.program.maxLinks, 3);
    EXPECT_EQ(s.program.signatureKey, "Vellumo guestbook form");
    EXPECT_EQ(s.book.title, "Vellumo Guestbook");
    EXPECT_EQ(s.book.host, "*");
    EXPECT_TRUE(s.book.allowLinks && s.book.spamFilter && s.book.showFrame);
    EXPECT_FALSE(s.book.allowHTML || s.book.locked || s.book.showAdminLink ||
                 s.book.showAddresses);
    EXPECT_EQ(s.program.trustedProxies, "");
    EXPECT_EQ(s.book.recordsPerPage, 10);
    EXPECT_EQ(s.book.tableWidth, 600);
    EXPECT_EQ(s.book.smtpAlertLevel, 0);
    EXPECT_EQ(s.dataPath, dir + "Family.dat");
    EXPECT_EQ(s.logPath, dir + "Family.csv");
    EXPECT_EQ(s.keywordPath, dir + "Vellumo-keywords.txt");
    EXPECT_EQ(s.blockListPath, dir + "Vellumo-ipblock.txt");
    EXPECT_EQ(s.cssHref, "/css/Family.css");
    EXPECT_EQ(s.tempDirectory, dir);
    EXPECT_FALSE(s.dataFileNamed);
    EXPECT_EQ(s.recordCount, 0);
  }
  EXPECT_EQ(DefaultSettings(Inputs()).position, 1);
  EXPECT_EQ(LoadSettings(Inputs()).position, 0);
  // An empty program directory leaves the files relative to the working directory.
  LoadedSettings relative = DefaultSettings(SettingsInputs{"Vellumo.ini", "", "Vellumo", "Vellumo"});
  EXPECT_EQ(relative.dataPath, "Vellumo.dat");
  EXPECT_EQ(relative.tempDirectory, "");
}

TEST_F(SettingsTest, NumbersAreClamped) {
  struct Case {
    string config;
    string family;
    std::function<int(const LoadedSettings&)> field;
    int expected;
  };
  auto perPage = [](const LoadedSettings& s) { return s.book.recordsPerPage; };
  auto width = [](const LoadedSettings& s) { return s.book.tableWidth; };
  auto delay = [](const LoadedSettings& s) { return s.program.sleepDelay; };
  auto alert = [](const LoadedSettings& s) { return s.book.smtpAlertLevel; };
  auto banDays = [](const LoadedSettings& s) { return s.program.banDays; };
  auto fill = [](const LoadedSettings& s) { return s.program.minFillSeconds; };
  auto postLimit = [](const LoadedSettings& s) { return s.program.postLimit; };
  auto window = [](const LoadedSettings& s) { return s.program.postWindowMinutes; };
  auto links = [](const LoadedSettings& s) { return s.program.maxLinks; };
  auto count = [](const LoadedSettings& s) { return s.recordCount; };
  auto position = [](const LoadedSettings& s) { return s.position; };
  const Case cases[] = {
      {"", "RecordsPerPage=0\r\n", perPage, 1},
      {"", "RecordsPerPage=500\r\n", perPage, 100},
      {"", "RecordsPerPage=none\r\n", perPage, 1},
      {"", "RecordsPerPage= 25 per page\r\n", perPage, 25},
      {"", "RecordsPerPage=\r\n", perPage, 10},
      {"", "TableWidth=2000\r\n", width, 975},
      {"", "TableWidth=-40\r\n", width, 200},
      {"", "TableWidth=150\r\n", width, 200},  // the setup form's least width
      {"SleepDelay=-1\r\n", "", delay, 0},
      {"SleepDelay=90\r\n", "", delay, 60},
      {"BanDays=0\r\n", "", banDays, 0},
      {"BanDays=30\r\n", "", banDays, 30},
      {"BanDays=-5\r\n", "", banDays, 0},
      {"BanDays=99999\r\n", "", banDays, 3650},
      {"", "BanDays=30\r\n", banDays, 7},  // program-wide only
      {"MinFillSeconds=0\r\n", "", fill, 0},
      {"MinFillSeconds=61\r\n", "", fill, 60},
      {"PostLimit=0\r\n", "", postLimit, 0},
      {"PostLimit=5000\r\n", "", postLimit, 1000},
      {"PostWindowMinutes=2000\r\n", "", window, 1440},
      {"MaxLinks=0\r\n", "", links, 0},
      {"MaxLinks=-1\r\n", "", links, 0},
      {"", "MaxLinks=10\r\n", links, 3},  // program-wide only
      {"", "SMTPAlertLevel=3\r\n", alert, 3},
      {"", "SMTPAlertLevel=7\r\n", alert, 3},  // above 3 prepares and sends nothing, as 3
      {"", "SMTPAlertLevel=-2\r\n", alert, 0},
      {"", "RecordCount=42\r\n", count, 42},
      {"", "RecordCount=42\r\n", position, 42},
      {"", "RecordCount=-3\r\n", count, 0},
      {"", "RecordCount=99999999999\r\n", count, 2147483647},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.field(Load(c.config, c.family)), c.expected) << c.config << c.family;
  }
}

TEST_F(SettingsTest, BookValuesOverrideConfig) {
  LoadedSettings s = Load(
      "AdminFilter=10.0.0.* ; office\r\nSetupFilter=10.0.0.1\r\nSMTPApplication=/usr/sbin/mailer\r\n"
      "SMTPCommand=-t\r\nSMTPTemplate=/etc/t.txt\r\nSecurePost=yes\r\nDeleteBackups=1\r\n"
      "BlockHotmail=False\r\nRawCGI=true\r\nSignatureKey=my own key\r\n"
      "TrustedProxies=127.0.0.1 fd00::/8\r\n",
      "SMTPCommand=-i -t\r\nSetupFilter=10.0.0.2\r\nSecurePost=no\r\nBlockHotmail=yes\r\n"
      "TrustedProxies=10.0.0.9\r\n");
  EXPECT_EQ(s.program.adminFilter, "10.0.0.*");
  EXPECT_EQ(s.program.setupFilter, "10.0.0.2");
  EXPECT_EQ(s.program.smtpApplication, "/usr/sbin/mailer");
  EXPECT_EQ(s.program.smtpCommand, "-i -t");
  EXPECT_EQ(s.program.smtpTemplate, "/etc/t.txt");
  EXPECT_FALSE(s.program.securePost);
  EXPECT_TRUE(s.program.blockHotmail);
  EXPECT_TRUE(s.program.deleteBackups);
  EXPECT_TRUE(s.program.rawCGI);
  EXPECT_EQ(s.program.signatureKey, "my own key");
  EXPECT_EQ(s.program.trustedProxies, "127.0.0.1 fd00::/8");  // program-wide only

  // Another book of the same file keeps the Config values.
  LoadedSettings other = LoadSettings(Inputs("Other"));
  EXPECT_FALSE(other.program.blockHotmail);
  EXPECT_TRUE(other.program.securePost);
  EXPECT_EQ(other.program.setupFilter, "10.0.0.1");

  // An empty value never replaces a default.
  EXPECT_EQ(Load("AdminFilter=\r\n", "AdminFilter=   \r\n").program.adminFilter, "127.0.0.1");
}

TEST_F(SettingsTest, HelpIndexNoneEmptiesItAtEitherLevel) {
  EXPECT_EQ(Load("HelpIndex=NONE\r\n", "").program.helpIndex, "");
  EXPECT_EQ(Load("HelpIndex=/srv/help.html\r\n", "HelpIndex=None\r\n").program.helpIndex, "");
  EXPECT_EQ(Load("HelpIndex=none\r\n", "HelpIndex=/srv/book.html\r\n").program.helpIndex,
            "/srv/book.html");
  EXPECT_EQ(Load("HelpIndex=/srv/help.html\r\n", "").program.helpIndex, "/srv/help.html");
}

TEST_F(SettingsTest, HostLosesItsScheme) {
  const std::pair<string, string> cases[] = {
      {"http://example.com", "example.com"}, {"HTTPS://Example.com", "Example.com"},
      {"http://x", "http://x"},              {"https://", "https://"},
      {"https://x", "x"},                    {"example.com", "example.com"},
  };
  for (const auto& [stored, used] : cases) {
    EXPECT_EQ(Load("", "Host=" + stored + "\r\n").book.host, used) << stored;
    EXPECT_EQ(HostWithoutScheme(stored), used);
  }
}

TEST_F(SettingsTest, PathKeysReplaceTheDerivedPaths) {
  LoadedSettings s = Load("TempPath=/var/tmp/vellumo\r\n",
                          "DataFile=/data/family.dat\r\nKeywordFile=/lists/words.txt\r\n"
                          "IPBlockFile=/lists/block.txt\r\nCSSFile=/style/family.css\r\n"
                          "LogFile=/logs/family.csv\r\n");
  EXPECT_EQ(s.tempDirectory, "/var/tmp/vellumo/");
  EXPECT_EQ(s.dataPath, "/data/family.dat");
  EXPECT_EQ(s.keywordPath, "/lists/words.txt");
  EXPECT_EQ(s.blockListPath, "/lists/block.txt");
  EXPECT_EQ(s.cssHref, "/style/family.css");
  EXPECT_EQ(s.logPath, "/logs/family.csv");
  EXPECT_TRUE(s.dataFileNamed);
  EXPECT_EQ(Load("TempPath=/var/tmp/\r\n", "").tempDirectory, "/var/tmp/");
}

TEST_F(SettingsTest, ANewSettingsFileHoldsTheEightConfigLines) {
  ASSERT_TRUE(CreateSettingsFile(box.path("Vellumo.ini")));
  EXPECT_EQ(box.read("Vellumo.ini"),
            "[Config]\r\nAdminFilter=127.0.0.1\r\nAllowNewBooks=True\r\nSecurePost=False\r\n"
            "WildcardIPBlock=True\r\nRawCGI=False\r\nBlockHotmail=False\r\nDeleteBackups=False\r\n"
            "AutoConvertDB=False\r\n");
  LoadedSettings s = LoadSettings(Inputs());
  EXPECT_EQ(s.program.adminFilter, "127.0.0.1");
  EXPECT_TRUE(s.program.allowNewBooks);
  EXPECT_TRUE(s.program.wildcardIPBlock);
}

TEST_F(SettingsTest, SavingABookWritesItsKeysInOrder) {
  box.write("Vellumo.ini", "[Config]\r\nAllowNewBooks=True\r\n\r\n[Family]\r\nRecordCount=3\r\n");
  LoadedSettings saved;
  saved.dataPath = "/d/Family.dat";
  saved.book.title = "Our book";
  saved.book.spamFilter = true;
  saved.program.blockHotmail = true;
  saved.book.allowLinks = false;
  saved.book.allowHTML = true;
  saved.program.allowNewBooks = false;
  saved.program.adminFilter = "127.0.0.1";
  saved.program.setupFilter = "";  // deletes the key
  saved.book.smtpAlertLevel = 2;
  saved.book.tableWidth = 700;
  saved.book.recordsPerPage = 15;
  saved.blockListPath = "/d/Vellumo-ipblock.txt";
  saved.keywordPath = "/d/Vellumo-keywords.txt";
  saved.cssHref = "/css/Family.css";
  saved.logPath = "/d/Family.csv";
  saved.program.helpIndex = "";
  saved.book.host = "*";
  saved.book.showAdminLink = true;
  saved.book.showFrame = false;
  saved.book.showAddresses = true;
  saved.book.heldDays = 20;  // off its default: written
  const string path = box.path("Vellumo.ini");
  ASSERT_EQ(SaveBookSettings(path, "Family", saved), WriteFailure::kNone);
  EXPECT_EQ(box.read("Vellumo.ini"),
            "[Config]\r\nAllowNewBooks=False\r\n\r\n[Family]\r\nRecordCount=3\r\n"
            "Title=Our book\r\nHost=*\r\nAdminFilter=127.0.0.1\r\nCSSFile=/css/Family.css\r\n"
            "RecordsPerPage=15\r\nTableWidth=700\r\nSMTPAlertLevel=2\r\nAllowLinks=False\r\n"
            "AllowHTML=True\r\nSpamFilter=True\r\nBlockHotmail=True\r\nShowAdminLink=True\r\n"
            "ShowFrame=False\r\nShowAddresses=True\r\nShortAddresses=False\r\nHeldDays=20\r\n"
            "DataFile=/d/Family.dat\r\nLogFile=/d/Family.csv\r\n"
            "IPBlockFile=/d/Vellumo-ipblock.txt\r\nKeywordFile=/d/Vellumo-keywords.txt\r\n");

  // Saved again with an emptied title and the days back at their default:
  // both keys go and the defaults return.
  saved.book.title = "";
  saved.book.heldDays = 30;
  ASSERT_EQ(SaveBookSettings(path, "Family", saved), WriteFailure::kNone);
  EXPECT_EQ(box.read("Vellumo.ini").find("HeldDays"), string::npos);
  LoadedSettings s = LoadSettings(Inputs());
  EXPECT_EQ(s.book.title, "Vellumo Guestbook");
  EXPECT_FALSE(s.program.allowNewBooks);
  EXPECT_TRUE(s.program.blockHotmail);
  EXPECT_EQ(s.book.recordsPerPage, 15);
  EXPECT_EQ(s.book.heldDays, 30);
}

// Whatever the setup form's save writes, loading reads back: every saved row,
// each at a value that is not its default.
TEST_F(SettingsTest, EverySavedSettingLoadsBackAsSaved) {
  box.write("Vellumo.ini", "[Config]\r\n[Family]\r\n");
  LoadedSettings saved = DefaultSettings(Inputs());
  for (const SettingRow& row : kSettingTable) {
    if (row.save == SettingSave::kNever) continue;
    if (row.kind == SettingKind::kFlag) {
      row.flag.at(saved) = !row.flag.of(saved);
    } else if (row.kind == SettingKind::kNumber) {
      row.number.at(saved) = row.number.of(saved) == row.high ? row.low : row.high;
    } else if (!row.choices.empty()) {
      row.text.at(saved) = string(row.choices.first[row.choices.count - 1].value);
    } else {
      row.text.at(saved) = "/saved/" + string(row.key);
    }
  }
  ASSERT_EQ(SaveBookSettings(box.path("Vellumo.ini"), "Family", saved), WriteFailure::kNone);
  ForgetIniSnapshots();
  const LoadedSettings loaded = LoadSettings(Inputs());
  for (const SettingRow& row : kSettingTable) {
    if (row.save == SettingSave::kNever) continue;
    if (row.kind == SettingKind::kFlag) {
      EXPECT_EQ(row.flag.of(loaded), row.flag.of(saved)) << row.key;
    } else if (row.kind == SettingKind::kNumber) {
      EXPECT_EQ(row.number.of(loaded), row.number.of(saved)) << row.key;
    } else {
      EXPECT_EQ(row.text.of(loaded), row.text.of(saved)) << row.key;
    }
  }
}

}  // namespace
}  // namespace vellumo
