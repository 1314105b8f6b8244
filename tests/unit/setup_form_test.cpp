// The setup form applied to a book's configuration: every shape of a number
// field, the text rules, and the check boxes that are on only when present.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "actions/admin.h"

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

SavedBookSettings Applied(const Fields& fields, std::vector<std::string>* problems = nullptr) {
  SavedBookSettings settings;
  settings.title = "Old title";
  settings.host = "old.example";
  settings.cssFile = "/css/old.css";
  settings.adminFilter = "127.0.0.1";
  settings.setupFilter = "10.0.0.*";
  settings.tableWidth = 700;
  settings.recordsPerPage = 20;
  settings.smtpAlertLevel = 1;
  std::vector<std::string> found = ApplySetupForm(Body(fields), kBoundary, settings);
  if (problems != nullptr) *problems = found;
  return settings;
}

// A number is taken only whole and in its range; anything else is refused
// with a line naming the field and what it takes, and the setting stays.
TEST(SetupForm, NumbersOfEveryShape) {
  constexpr int kRefused = -1;
  struct Case {
    const char* value;
    int tableWidth;  // kRefused: refused, the old value stays
    int recordsPerPage;
    int alertLevel;
  };
  const Case cases[] = {
      {"", 700, 20, 1},  // empty: unchanged, no problem
      {" ", 700, 20, 1},
      {"0", kRefused, kRefused, 0},
      {"1", kRefused, 1, 1},
      {"2", kRefused, 2, 2},
      {"100", kRefused, 100, kRefused},
      {"200", 200, kRefused, kRefused},
      {"640", 640, kRefused, kRefused},
      {"975", 975, kRefused, kRefused},
      {"976", kRefused, kRefused, kRefused},
      {"-5", kRefused, kRefused, kRefused},
      {"  300 ", 300, kRefused, kRefused},  // blanks around the digits
      {"+42", kRefused, 42, kRefused},
      {"300px", kRefused, kRefused, kRefused},
      {"3e2", kRefused, kRefused, kRefused},
      {"abc", kRefused, kRefused, kRefused},
      {"99999999999999999999", kRefused, kRefused, kRefused},
  };
  for (const Case& c : cases) {
    std::vector<std::string> problems;
    SavedBookSettings s = Applied({{"tw", c.value}, {"rp", c.value}, {"sa", c.value}}, &problems);
    std::vector<std::string> expected;
    if (c.tableWidth == kRefused) expected.push_back("Table Width (px) must be a whole number from 200 to 975");
    if (c.recordsPerPage == kRefused) expected.push_back("Records Per Page must be a whole number from 1 to 100");
    if (c.alertLevel == kRefused) expected.push_back("SMTP Alert Level must be a whole number from 0 to 2");
    EXPECT_EQ(problems, expected) << c.value;
    EXPECT_EQ(s.tableWidth, c.tableWidth == kRefused ? 700 : c.tableWidth) << "tw=" << c.value;
    EXPECT_EQ(s.recordsPerPage, c.recordsPerPage == kRefused ? 20 : c.recordsPerPage)
        << "rp=" << c.value;
    EXPECT_EQ(s.smtpAlertLevel, c.alertLevel == kRefused ? 1 : c.alertLevel) << "sa=" << c.value;
  }
  SavedBookSettings absent = Applied({});
  EXPECT_EQ(absent.tableWidth, 700);
  EXPECT_EQ(absent.recordsPerPage, 20);
  EXPECT_EQ(absent.smtpAlertLevel, 1);
}

// A text that breaks its rule is refused with a line naming its field.
TEST(SetupForm, RefusedTextsAreNamed) {
  std::vector<std::string> problems;
  Applied({{"bt", "Fish; chips"}, {"cs", "javascript:x"}, {"aif", "localhost"}, {"sif", "  "}},
          &problems);
  EXPECT_EQ(problems, (std::vector<std::string>{
                          "Book Title cannot hold ';' or a line break",
                          "CSS URL must be a path on this site or an http or https address",
                          "Admin IP Filter may only hold addresses, address patterns and IPv6 "
                          "prefixes, separated by spaces"}));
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
