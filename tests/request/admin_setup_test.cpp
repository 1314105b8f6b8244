// The setup form saved through a request: what lands in the settings file,
// the view that follows, and a settings file that no posted value can break.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::AdminLegend;
using vtest::FormField;
using vtest::IniKeys;
using vtest::IniSections;
using vtest::IniValue;
using vtest::Response;

constexpr const char* kSettings =
    "[Family]\nRecordCount=2\nTitle=Family Book\nTableWidth=700\nAdminFilter=127.0.0.1 10.0.0.*\n";

// The keys a book's section holds after a save, in the order they are
// written; an empty setting (SetupFilter, HelpIndex by default) has none.
const std::vector<std::string> kSavedKeys = {
    "RecordCount",   "Title",          "TableWidth",     "AdminFilter", "Host",
    "CSSFile",       "RecordsPerPage", "SMTPAlertLevel", "AllowLinks",  "AllowHTML",
    "SpamFilter",    "BlockHotmail",   "ShowAdminLink",  "ShowFrame",   "ShowAddresses",
    "ShortAddresses", "DataFile",      "LogFile",        "IPBlockFile", "KeywordFile"};

TEST(AdminSetup, UntickedBoxesSwitchAllEightOffAndTheViewFollows) {
  AdminBook book(3, std::string(kSettings) +
                        "AllowHTML=True\nShowAdminLink=True\nShowAddresses=True\n"
                        "ShortAddresses=True\n");
  Response out = book.follow(book.post("admin&setup", {{"bt", "Our <i>Family</i>"}, {"tw", "640"}}));
  EXPECT_EQ(out.exitStatus, 0);
  const std::string ini = book.ini();
  EXPECT_EQ(IniValue(ini, "Config", "AllowNewBooks"), "False");
  for (const char* key : {"AllowLinks", "AllowHTML", "SpamFilter", "BlockHotmail",
                          "ShowAdminLink", "ShowFrame", "ShowAddresses", "ShortAddresses"}) {
    EXPECT_EQ(IniValue(ini, "Family", key), "False") << key;
  }
  EXPECT_EQ(IniValue(ini, "Family", "Title"), "Our <i>Family</i>");
  EXPECT_EQ(IniValue(ini, "Family", "TableWidth"), "640");
  EXPECT_EQ(IniValue(ini, "Family", "AdminFilter"), "127.0.0.1 10.0.0.*");
  EXPECT_EQ(IniValue(ini, "Family", "Host"), "*");
  // The page after the save shows the new title and width, at the position
  // the settings held, and says the settings were saved.
  // The title is the book's text, shown as text.
  EXPECT_NE(out.body.find("<title>Vellumo - Our &lt;i&gt;Family&lt;/i&gt; - Administration</title>"),
            std::string::npos);
  EXPECT_NE(out.body.find("width=\"640\""), std::string::npos);
  EXPECT_EQ(AdminLegend(out.body), "Record 2 of 3");
  EXPECT_NE(out.body.find("Settings saved"), std::string::npos);

  Response ticked = book.post("admin&setup", {{"ac", "on"}, {"al", "on"}, {"ah", "on"},
                                              {"sf", "on"}, {"bh", "on"}, {"sl", "on"},
                                              {"si", "on"}, {"sip", "on"}, {"ksa", "on"}});
  EXPECT_EQ(ticked.exitStatus, 0);
  const std::string after = book.ini();
  EXPECT_EQ(IniValue(after, "Config", "AllowNewBooks"), "True");
  for (const char* key : {"AllowLinks", "AllowHTML", "SpamFilter", "BlockHotmail",
                          "ShowAdminLink", "ShowFrame", "ShowAddresses", "ShortAddresses"}) {
    EXPECT_EQ(IniValue(after, "Family", key), "True") << key;
  }
  EXPECT_EQ(IniValue(after, "Family", "Title"), "Our <i>Family</i>");  // empty fields keep
}

TEST(AdminSetup, FieldRulesAsStored) {
  struct Case {
    const char* field;
    const char* value;
    const char* key;
    const char* stored;
  };
  const Case cases[] = {
      // A value out of range is refused, and nothing else of the form is saved.
      {"tw", "100", "TableWidth", "700"},
      {"tw", "5000", "TableWidth", "700"},
      {"tw", "", "TableWidth", "700"},
      {"tw", "640", "TableWidth", "640"},
      {"rp", "0", "RecordsPerPage", nullptr},
      {"rp", "abc", "RecordsPerPage", nullptr},
      {"rp", "12", "RecordsPerPage", "12"},
      {"sa", "9", "SMTPAlertLevel", nullptr},
      {"aif", "10.0.0.0/8", "AdminFilter", "127.0.0.1 10.0.0.*"},
      {"aif", "localhost", "AdminFilter", "127.0.0.1 10.0.0.*"},
      {"aif", "", "AdminFilter", "127.0.0.1 10.0.0.*"},
      {"aif", "10.1.?.*", "AdminFilter", "10.1.?.*"},
      {"hu", "https://guests.example.org", "Host", "guests.example.org"},
  };
  for (const Case& c : cases) {
    AdminBook book(2, kSettings);
    Response out = book.post("admin&setup", {{c.field, c.value}});
    EXPECT_EQ(out.exitStatus, 0) << c.field << "=" << c.value;
    if (c.stored == nullptr) {
      EXPECT_EQ(IniValue(book.ini(), "Family", c.key), std::nullopt) << c.field << "=" << c.value;
    } else {
      EXPECT_EQ(IniValue(book.ini(), "Family", c.key), c.stored) << c.field << "=" << c.value;
    }
  }
}

// A form with a value out of range saves nothing, and the setup page comes
// back saying which field takes what.
TEST(AdminSetup, AFormWithAFaultSavesNothingAndSaysWhy) {
  AdminBook book(2, kSettings);
  const std::string before = book.ini();
  Response out = book.post("admin&setup", {{"bt", "New title"}, {"rp", "-5"}, {"tw", "abc"}});
  EXPECT_EQ(out.exitStatus, 0);
  EXPECT_EQ(book.ini(), before);
  EXPECT_NE(out.body.find("<p class=problem>Records Per Page must be a whole number from 1 to "
                          "100</p>"),
            std::string::npos);
  EXPECT_NE(out.body.find("Table Width (px) must be a whole number from 200 to 975"),
            std::string::npos);
  EXPECT_NE(out.body.find("<legend><h1>Setup - "), std::string::npos);
}

// Whatever the form holds, the settings file keeps its shape: the same
// sections, the keys a save writes and no other, each on its own line, and
// the next request reads them back.
TEST(AdminSetup, NoPostedValueBreaksTheSettingsFile) {
  const std::vector<std::string> names = {"ac", "al", "ah", "sf", "bh", "sl", "si", "sip", "tw",
                                          "rp", "bt", "hu", "cs", "aif", "sif", "sa"};
  // Every text field and check box holds the value; the numbers are ones
  // the form takes, so that the form is saved.
  auto every = [&names](const std::string& value) {
    std::vector<FormField> fields;
    for (const std::string& name : names) {
      const bool number = name == "tw" || name == "rp" || name == "sa";
      fields.push_back({name, number ? (name == "tw" ? "640" : "2") : value});
    }
    return fields;
  };
  std::vector<FormField> digits = every(std::string(10000, '7'));
  // aif: a filter whose last token is no address would admit nobody.
  digits[13].value = "127.0.0.1" + std::string(9991, ' ');
  const std::vector<std::vector<FormField>> forms = {
      {},
      digits,
      every(std::string(10000, 'x')),
      every("\"quoted\" <b>angle</b> & 'single'"),
      every("semi;colon"),
      every("line\r\nAdminFilter=*\r\n[Evil]\r\nLocked=True"),
      every("bare\nLocked=True"),
      every("\r\n"),
      every("[Config]"),
  };
  for (std::size_t i = 0; i < forms.size(); ++i) {
    AdminBook book(2, kSettings);
    const std::string before = book.ini();
    Response out = book.post("admin&setup", forms[i]);
    EXPECT_EQ(out.exitStatus, 0) << "form " << i;
    const std::string ini = book.ini();
    if (out.body.find("<p class=problem>") != std::string::npos) {
      // A form with a field it refuses saves nothing.
      EXPECT_EQ(ini, before) << "form " << i;
    } else {
      EXPECT_EQ(IniSections(ini), (std::vector<std::string>{"[Family]", "[Config]"})) << i;
      std::vector<std::string> keys = kSavedKeys;
      if (IniValue(ini, "Family", "SetupFilter")) {
        keys.insert(keys.begin() + 5, "SetupFilter");
      }
      EXPECT_EQ(IniKeys(ini, "Family"), keys) << "form " << i;
      EXPECT_EQ(IniKeys(ini, "Config"), std::vector<std::string>{"AllowNewBooks"}) << i;
    }
    // Every line is one key of the book or the Config switch: nothing the
    // form sent has become a line of its own.
    EXPECT_EQ(ini.find("Evil"), std::string::npos) << "form " << i;
    EXPECT_EQ(ini.find("Locked"), std::string::npos) << "form " << i;
    EXPECT_EQ(ini.find(";"), std::string::npos) << "form " << i;
    // The administrator can still reach the book with the saved settings
    // (through no named host: the form may have bound the book to another).
    vtest::Request again;
    again.query = "book=Family&admin";
    again.host.reset();
    Response next = book.box.run(again);
    EXPECT_EQ(next.exitStatus, 0) << "form " << i;
    EXPECT_EQ(AdminLegend(next.body), "Record 2 of 2") << "form " << i;
  }
}

TEST(AdminSetup, LongValuesAreCutToTheSettingsLimit) {
  AdminBook book(2, kSettings);
  book.post("admin&setup", {{"bt", std::string(10000, 'x')}, {"aif", std::string(10000, '1')}});
  const std::string ini = book.ini();
  // A settings line holds at most 255 characters, its key included.
  EXPECT_EQ(IniValue(ini, "Family", "Title"), std::string(255 - 6, 'x'));
  EXPECT_EQ(IniValue(ini, "Family", "AdminFilter"), std::string(255 - 12, '1'));
}

// The title and the style sheet address are shown as text wherever a page
// prints them, so whoever may set up a book cannot put markup or script on
// the pages the main administrator opens.
TEST(AdminSetup, TitleAndStyleSheetAreShownAsText) {
  const std::string title = "My Book</title><img src=x onerror=alert(1)>";
  const std::string css = "/x.css\" onload=\"alert(1)\" x=\"";
  AdminBook book(2, "[Family]\nRecordCount=2\nTitle=" + title + "\nCSSFile=" + css + "\n");
  for (const char* query : {"", "admin", "admin&setup", "admin&keywords", "admin&delete&pos=1",
                            "admin&lock&unlock&pos=9&book=x%"}) {
    Response out = book.get(query);
    EXPECT_EQ(out.body.find("<img"), std::string::npos) << query;
    EXPECT_EQ(out.body.find("onload=\""), std::string::npos) << query;
  }
  Response page = book.get("");
  EXPECT_NE(page.body.find("<title>Vellumo - My Book&lt;/title&gt;&lt;img src=x "
                           "onerror=alert(1)&gt;</title>"),
            std::string::npos);
  EXPECT_NE(page.body.find("HREF=\"/x.css&quot; onload=&quot;alert(1)&quot; x=&quot;\""),
            std::string::npos);
}

// A style sheet address is a path of this site or an http(s) address: one
// that could stand for script, or break out of its attribute, is not saved.
TEST(AdminSetup, OnlyPlainStyleSheetAddressesAreSaved) {
  struct Case {
    const char* value;
    bool saved;
  };
  const Case cases[] = {
      {"/css/own.css", true},
      {"styles/own.css", true},
      {"https://cdn.example.org/a.css?v=2", true},
      {"HTTP://cdn.example.org/a.css", true},
      {"javascript:alert(1)", false},
      {"data:text/css,body{}", false},
      {"/x.css\" onload=\"alert(1)", false},
      {"/x y.css", false},
      {"/x<.css", false},
  };
  for (const Case& c : cases) {
    AdminBook book(2, "[Family]\nRecordCount=2\nCSSFile=/css/old.css\n");
    book.post("admin&setup", {{"cs", c.value}});
    EXPECT_EQ(IniValue(book.ini(), "Family", "CSSFile"), c.saved ? c.value : "/css/old.css")
        << c.value;
  }
}

}  // namespace
