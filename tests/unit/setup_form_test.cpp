// The setup form applied to a book's configuration: every shape of a number
// field, the text rules, and the check boxes that are on only when present.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "administration.h"

namespace vellumo {
namespace {

constexpr std::string_view kBoundary = "XyZ";

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Body(const Fields& fields) {
  std::string body;
  for (const auto& [name, value] : fields) {
    body += "--XyZ\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
            "\r\n";
  }
  return body + "--XyZ--\r\n";
}

SavedBookSettings Applied(const Fields& fields) {
  SavedBookSettings settings;
  settings.title = "Old title";
  settings.host = "old.example";
  settings.cssFile = "/css/old.css";
  settings.adminFilter = "127.0.0.1";
  settings.setupFilter = "10.0.0.*";
  settings.tableWidth = 700;
  settings.recordsPerPage = 20;
  settings.smtpAlertLevel = 1;
  ApplySetupForm(Body(fields), kBoundary, settings);
  return settings;
}

TEST(SetupForm, NumbersOfEveryShape) {
  struct Case {
    const char* value;
    int tableWidth;
    int recordsPerPage;
    int alertLevel;
  };
  const Case cases[] = {
      {"", 700, 20, 1},  // empty: unchanged
      {"0", 200, 1, 0},
      {"1", 200, 1, 1},
      {"2", 200, 2, 2},
      {"100", 200, 100, 2},
      {"200", 200, 100, 2},
      {"101", 200, 100, 2},
      {"640", 640, 100, 2},
      {"975", 975, 100, 2},
      {"976", 975, 100, 2},
      {"5000", 975, 100, 2},
      {"-5", 200, 1, 0},
      {"  300", 300, 100, 2},   // leading blanks, as atoi reads them
      {"+42", 200, 42, 2},
      {"300px", 300, 100, 2},   // digits up to the first other character
      {"3e2", 200, 3, 2},
      {"0x300", 200, 1, 0},
      {"abc", 200, 1, 0},       // no digits reads as 0
      {"99999999999999999999", 975, 100, 2},
      {"-99999999999999999999", 200, 1, 0},
      {" ", 200, 1, 0},         // not empty: read as 0
  };
  for (const Case& c : cases) {
    SavedBookSettings s = Applied({{"tw", c.value}, {"rp", c.value}, {"sa", c.value}});
    EXPECT_EQ(s.tableWidth, c.tableWidth) << "tw=" << c.value;
    EXPECT_EQ(s.recordsPerPage, c.recordsPerPage) << "rp=" << c.value;
    EXPECT_EQ(s.smtpAlertLevel, c.alertLevel) << "sa=" << c.value;
  }
  SavedBookSettings absent = Applied({});
  EXPECT_EQ(absent.tableWidth, 700);
  EXPECT_EQ(absent.recordsPerPage, 20);
  EXPECT_EQ(absent.smtpAlertLevel, 1);
}

TEST(SetupForm, CheckBoxesAreOnOnlyWhenPresent) {
  SavedBookSettings on = Applied({{"ac", "on"}, {"al", ""}, {"ah", "on"}, {"sf", "off"},
                                  {"bh", "on"}, {"sl", "on"}, {"si", "on"}, {"sip", "on"}});
  for (bool flag : {on.allowNewBooks, on.allowLinks, on.allowHTML, on.spamFilter,
                    on.blockHotmail, on.showAdminLink, on.showFrame, on.showAddresses}) {
    EXPECT_TRUE(flag);
  }
  SavedBookSettings off = Applied({{"bt", "x"}});
  for (bool flag : {off.allowNewBooks, off.allowLinks, off.allowHTML, off.spamFilter,
                    off.blockHotmail, off.showAdminLink, off.showFrame, off.showAddresses}) {
    EXPECT_FALSE(flag);
  }
}

// Each text either sets its setting or leaves it as it was; what it leaves
// alone is named by the old value.
TEST(SetupForm, TextRules) {
  struct Case {
    const char* field;
    std::string value;
    std::string stored;
  };
  const std::string longTitle(300, 't');
  const Case cases[] = {
      {"bt", "New \"title\" <b>", "New \"title\" <b>"},
      {"bt", "", "Old title"},
      {"bt", "   ", "Old title"},  // would read back empty: the default, not this title
      {"bt", "Spaces at the end  ", "Spaces at the end"},  // the settings file drops them
      {"bt", longTitle, std::string(256, 't')},
      {"bt", "Fish; chips", "Old title"},  // the reader would cut it at the ';'
      {"bt", "Two\r\nlines", "Old title"},
      {"bt", "Line\nfeed", "Old title"},
      {"bt", "x\r\n[Config]\r\nAdminFilter=*", "Old title"},
      {"bt", longTitle + ";", std::string(256, 't')},  // cut before it is judged
      {"hu", "http://example.org", "example.org"},
      {"hu", "HTTPS://example.org", "example.org"},
      {"hu", "https://x", "x"},
      {"hu", "http://a", "http://a"},  // 8 characters keep their prefix
      {"hu", "https:// ", "old.example"},
      {"hu", "example.org;x", "old.example"},
      {"cs", "/css/new.css", "/css/new.css"},
      {"cs", "/css/a.css\r\nLocked=True", "/css/old.css"},
      {"aif", "10.0.0.* 192.168.?.1", "10.0.0.* 192.168.?.1"},
      {"aif", "127.0.0.1 10.0.0.1 ", "127.0.0.1 10.0.0.1"},
      {"aif", "10.0.0.0/8", "127.0.0.1"},
      {"aif", "10.0.0.a", "127.0.0.1"},
      {"aif", "", "127.0.0.1"},
      {"aif", "  ", "127.0.0.1"},  // the admin filter is never emptied through the form
      {"aif", "10.0.0.1;", "127.0.0.1"},
      {"aif", "*\r\n", "127.0.0.1"},
      {"aif", "::1 2001:DB8::/32 ::ffff:127.0.0.1", "::1 2001:DB8::/32 ::ffff:127.0.0.1"},
      {"aif", "127.0.0.1 2001:db8::g", "127.0.0.1"},
      {"aif", "fe80::1%eth0", "127.0.0.1"},
      {"aif", "10.0.0.1/8 ::1", "127.0.0.1"},  // '/' belongs to IPv6 prefixes
      {"sif", "", "10.0.0.*"},
      {"sif", "*", "*"},
  };
  for (const Case& c : cases) {
    SavedBookSettings s = Applied({{c.field, c.value}});
    const std::string name = c.field;
    const std::string& got = name == "bt"    ? s.title
                             : name == "hu"  ? s.host
                             : name == "cs"  ? s.cssFile
                             : name == "aif" ? s.adminFilter
                                             : s.setupFilter;
    EXPECT_EQ(got, c.stored) << c.field << "=" << c.value;
  }
}

}  // namespace
}  // namespace vellumo
