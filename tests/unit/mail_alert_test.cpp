// The alert run for real: a stand-in mail program (a shell script written
// into the test's folder) records the arguments it was given, one per line in
// brackets, and the input it read, so each test sees exactly what /bin/sh
// made of the command line.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "support/mail_alert.h"

namespace vellumo {
namespace {

using std::string;
using Lines = std::vector<string>;

const TimeValue kEntryTime = MakeTimeValue(2011, 6, 1, 14, 3, 9);
constexpr const char* kBodyPrefix = "Vellumo-20110601-140309-";
constexpr const char* kNamedCommand = "-s \"New entry from $name\" admin < $mailbody";

Lines SplitLines(const string& text, const string& end) {
  Lines lines;
  for (std::size_t at = 0, next; at < text.size(); at = next + end.size()) {
    next = text.find(end, at);
    if (next == string::npos) next = text.size();
    lines.push_back(text.substr(at, next - at));
  }
  return lines;
}

class MailAlert : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.write("fakemail", "#!/bin/sh\nprintf '[%s]\\n' \"$@\" > '" + box_.path("args") +
                               "'\ncat > '" + box_.path("stdin") + "'\n");
    std::filesystem::permissions(box_.path("fakemail"), std::filesystem::perms::owner_all);
    box_.write("alert.txt", "$default\nFrom: $name ($ip, $geo_code $geo_country)\n");
    alert_.clientAddress = "10.0.0.7";
    alert_.bookName = "Family";
    alert_.logPath = box_.path("Family.csv");
    alert_.tempDirectory = box_.dir() + "/";
    alert_.countryCode = "DE";
    alert_.countryName = "Germany";
    alert_.smtpApplication = box_.path("fakemail");
    alert_.smtpCommand = kNamedCommand;
    alert_.smtpTemplate = box_.path("alert.txt");
    alert_.smtpAlertLevel = 2;
    alert_.title = "Family Book";
    alert_.entryTime = kEntryTime;
    alert_.keptName = "Bob";
    alert_.eventText = "New-Entry";
    alert_.emailGiven = true;
  }

  // What the stand-in mail program was given; nothing when it did not run.
  Lines Arguments() const { return SplitLines(box_.read("args"), "\n"); }
  bool MailRan() const { return box_.names().count("args") == 1; }

  std::set<string> BodyFiles() const {
    std::set<string> bodies;
    for (const string& name : box_.names()) {
      if (name.rfind(kBodyPrefix, 0) == 0) bodies.insert(name);
    }
    return bodies;
  }
  // The one body file this alert wrote.
  string Body() const {
    const std::set<string> bodies = BodyFiles();
    return bodies.size() == 1 ? box_.read(*bodies.begin()) : "(" + std::to_string(bodies.size()) + " bodies)";
  }

  // The event and detail columns of each log line.
  Lines Events() const {
    Lines events;
    for (const string& line : SplitLines(box_.read("Family.csv"), "\r\n")) {
      const Lines columns = SplitLines(line, "\",\"");
      events.push_back(columns.size() >= 5 ? columns[3] + ": " + columns[4].substr(0, columns[4].size() - 1)
                                           : line);
    }
    return events;
  }

  ScratchDir box_;
  NewEntryAlert alert_;
};

TEST_F(MailAlert, RunsTheMailProgramOnTheBodyFile) {
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Arguments(), (Lines{"[-s]", "[New entry from Bob]", "[admin]"}));
  const string body = "Vellumo alert: 01/06/2011 at 14:03:09\r\nFrom: Bob (10.0.0.7, DE Germany)\r\n\r\n";
  EXPECT_EQ(Body(), body);  // the template's last line break gives one more, empty, line
  EXPECT_EQ(box_.read("stdin"), body);
  const string bodyPath = box_.path(*BodyFiles().begin());
  EXPECT_EQ(Events(), (Lines{"SMTP-Sent: " + box_.path("fakemail") +
                             " -s 'New entry from Bob' admin < " + bodyPath}));
}

// However the name is made, the shell gets it as plain words inside the
// administrator's quotes: no command of the visitor's ever runs. The body
// file keeps the name as it was given.
TEST_F(MailAlert, HostileNamesRunNothing) {
  const string pwned = box_.path("pwned");
  const struct {
    string name;
    string subject;
  } cases[] = {
      {"x; touch " + pwned, "x touch " + pwned},
      {"$(touch " + pwned + ")", "touch " + pwned},
      {"`touch " + pwned + "`", "touch " + pwned},
      {"x\"; touch " + pwned + "; \"", "x touch " + pwned + " "},
      {"x'; touch " + pwned + "; '", "x touch " + pwned + " "},
      {"x\ntouch " + pwned, "xtouch " + pwned},
      {"x | touch " + pwned, "x  touch " + pwned},
      {"x & touch " + pwned + " &", "x  touch " + pwned + " "},
      {"x >" + pwned, "x " + pwned},
      {"$HOME ${IFS} \\ * ? [a] ~ {b} !1 #c %d ^e", "HOME IFS    a  b 1 c d e"},
  };
  box_.write("alert.txt", "$name");
  for (const auto& c : cases) {
    for (const string& body : BodyFiles()) std::filesystem::remove(box_.path(body));
    alert_.keptName = c.name;
    SendNewEntryAlert(alert_);
    EXPECT_EQ(Arguments(), (Lines{"[-s]", "[New entry from " + c.subject + "]", "[admin]"})) << c.name;
    EXPECT_EQ(Body(), c.name + "\r\n") << c.name;
    EXPECT_FALSE(box_.names().count("pwned")) << c.name;
  }
}

// Every value from the request or the environment is cleaned, and the
// administrator's own unquoted use of them cannot open a command either.
TEST_F(MailAlert, RequestValuesAreCleanedEvenUnquoted) {
  const string pwned = box_.path("pwned");
  alert_.smtpCommand = "$name $ip $geo_code $geo_country $link";
  alert_.keptName = "a;touch " + pwned;
  alert_.clientAddress = "1.2.3.4`touch " + pwned + "`";
  alert_.countryCode = "$(touch " + pwned + ")";
  alert_.countryName = "x|touch " + pwned;
  alert_.link = "http://h/cgi?a=1&b=$(touch " + pwned + ")";
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Arguments(), (Lines{"[atouch]", "[" + pwned + "]", "[1.2.3.4touch]", "[" + pwned + "]",
                                "[touch]", "[" + pwned + "]", "[xtouch]", "[" + pwned + "]"}));
  EXPECT_FALSE(box_.names().count("pwned"));
}

TEST_F(MailAlert, NameHoldingIpShowsTheAddressInTheMail) {
  box_.write("alert.txt", "$name");
  alert_.keptName = "I am $ip & co";
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "I am 10.0.0.7 & co\r\n");
  EXPECT_EQ(Arguments(), (Lines{"[-s]", "[New entry from I am ip  co]", "[admin]"}));
}

TEST_F(MailAlert, LevelsDecideWhetherTheMailProgramRuns) {
  const struct {
    int level;
    bool emailGiven;
    bool runs;
    bool body;
  } cases[] = {
      {0, true, false, false}, {1, false, false, true}, {1, true, true, true},
      {2, false, true, true},  {3, true, false, true},  {7, true, false, true},
  };
  for (const auto& c : cases) {
    ScratchDir fresh;
    alert_.tempDirectory = fresh.dir() + "/";
    alert_.logPath = fresh.path("Family.csv");
    std::filesystem::remove(box_.path("args"));
    alert_.smtpAlertLevel = c.level;
    alert_.emailGiven = c.emailGiven;
    SendNewEntryAlert(alert_);
    const string where = "level " + std::to_string(c.level) + (c.emailGiven ? " with" : " without") + " e-mail";
    EXPECT_EQ(MailRan(), c.runs) << where;
    EXPECT_EQ(fresh.read("Family.csv").find("SMTP-Sent") != string::npos, c.runs) << where;
    EXPECT_EQ(fresh.names().size(), (c.body ? 1u : 0u) + (c.runs ? 1u : 0u)) << where;
  }
}

TEST_F(MailAlert, OlderBodyFilesArePurgedAndTheDaysOnesKept) {
  const Lines older = {"Vellumo-20110531-235959-111111.tmp", "VELLUMO-20100101-000000-222222.TMP",
                       "Vellumo-x.tmp"};
  const Lines kept = {"Vellumo-20110601-000001-333333.tmp", "Vellumo-20110531.txt", "Vellumo.ini",
                      "Vellumo-20110531-1.tmpx"};
  for (const string& name : older) box_.write(name, "old");
  for (const string& name : kept) box_.write(name, "stays");
  alert_.debug = true;
  SendNewEntryAlert(alert_);
  for (const string& name : older) EXPECT_FALSE(box_.names().count(name)) << name;
  for (const string& name : kept) EXPECT_TRUE(box_.names().count(name)) << name;
  ASSERT_EQ(Events().size(), 2u);
  EXPECT_EQ(Events()[0], "Purge: Purged 3 files using " + box_.dir() + "/Vellumo");
  // Purging is its own switch.
  for (const string& name : older) box_.write(name, "old");
  alert_.purgeTempFiles = false;
  SendNewEntryAlert(alert_);
  for (const string& name : older) EXPECT_TRUE(box_.names().count(name)) << name;
}

TEST_F(MailAlert, CommandWithoutMailBodyWritesAndPurgesNothing) {
  box_.write("Vellumo-20110531-235959-111111.tmp", "old");
  alert_.smtpCommand = "-s \"$default\" admin";
  alert_.debug = true;
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Arguments(), (Lines{"[-s]", "[Vellumo alert: 01/06/2011 at 14:03:09]", "[admin]"}));
  EXPECT_TRUE(BodyFiles().empty());
  EXPECT_TRUE(box_.names().count("Vellumo-20110531-235959-111111.tmp"));
  ASSERT_EQ(Events().size(), 1u);
  EXPECT_EQ(Events()[0].substr(0, 10), "SMTP-Sent:");
}

// A missing template is logged; the command still runs, its "$mailbody"
// untouched. A body file that cannot be created leaves its path in the
// command all the same.
TEST_F(MailAlert, MissingTemplateAndUnwritableBody) {
  alert_.smtpCommand = "'$mailbody'";
  alert_.smtpTemplate = box_.path("missing.txt");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Arguments(), Lines{"[$mailbody]"});
  EXPECT_EQ(Events(), (Lines{"Not-Found-Error: " + box_.path("missing.txt"),
                             "SMTP-Sent: " + box_.path("fakemail") + " '$mailbody'"}));

  alert_.smtpTemplate = box_.path("alert.txt");
  alert_.tempDirectory = box_.path("no-such-folder") + "/";
  SendNewEntryAlert(alert_);
  const Lines args = Arguments();
  ASSERT_EQ(args.size(), 1u);
  EXPECT_EQ(args[0].substr(0, alert_.tempDirectory.size() + 1), "[" + alert_.tempDirectory);
  EXPECT_TRUE(BodyFiles().empty());
}

// Links in mail start with the site's own address, or are not made at all:
// never from a host that a request named.
TEST(MailLinks, StartWithTheSiteAddressAlone) {
  EXPECT_EQ(MailLinkBase("https://guests.example.org/", "/cgi-bin/Vellumo"),
            "https://guests.example.org/cgi-bin/Vellumo");
  EXPECT_EQ(MailLinkBase(" http://guests.example:8080 ", "/cgi-bin/Vellumo"),
            "http://guests.example:8080/cgi-bin/Vellumo");
  EXPECT_EQ(MailLinkBase("", "/cgi-bin/Vellumo"), "");
  EXPECT_EQ(MailLinkBase(" / ", "/cgi-bin/Vellumo"), "");
}

TEST_F(MailAlert, LinkToTheNewEntry) {
  box_.write("alert.txt", "Entry: $link");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "Entry: \r\n");
  std::filesystem::remove(box_.path(*BodyFiles().begin()));
  alert_.link = "https://guests.example/cgi-bin/Vellumo?book=Family&pos=42";
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "Entry: https://guests.example/cgi-bin/Vellumo?book=Family&pos=42\r\n");
}

// A held entry's alert without links says why at its end, whatever the
// template asked for.
TEST_F(MailAlert, AHeldEntryWithoutLinksSaysWhy) {
  alert_.noLinksNote = "No links: set SiteAddress.";
  box_.write("alert.txt", "$name\nYes: $approve\n");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "Bob\r\nYes: \r\n\r\nNo links: set SiteAddress.\r\n");
}

// A held entry's alert: "$link" is the list of held entries, "$approve" and
// "$reject" its signed links, which never enter the command line (they carry
// the host a request named). A template without a place for them gets them
// at its end.
TEST_F(MailAlert, AHeldEntrysLinks) {
  alert_.link = "http://guests.example/cgi-bin/Vellumo?book=Family&admin&queue";
  alert_.approveLink = "http://guests.example/a?x=1&y=2";
  alert_.rejectLink = "http://guests.example/r?x=1&y=2";
  alert_.smtpCommand = "-s \"Held: $approve$reject\" admin < $mailbody";
  box_.write("alert.txt", "List: $link\nYes: $approve\n");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Arguments(), (Lines{"[-s]", "[Held: ]", "[admin]"}));
  EXPECT_EQ(Body(), "List: " + alert_.link + "\r\nYes: " + alert_.approveLink + "\r\n\r\n");
  std::filesystem::remove(box_.path(*BodyFiles().begin()));
  box_.write("alert.txt", "$name\n");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "Bob\r\n\r\nApprove: " + alert_.approveLink + "\r\nReject: " +
                        alert_.rejectLink + "\r\n");
}

// Template lines keep their tabs, lose their CRs, are cut at 256 characters,
// and end in CR LF; a last line without a line break gets no extra line.
TEST_F(MailAlert, BodyLinesFromTheTemplate) {
  const string longLine(300, 'w');
  box_.write("alert.txt", "a\tb\r\n" + longLine + "\n$date $date");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "a\tb\r\n" + longLine.substr(0, 256) + "\r\n01/06/2011 $date\r\n");
}

// A line that runs on without an end ends the body before it: the mail
// still goes out, with the lines up to there.
TEST_F(MailAlert, RunawayTemplateLineEndsTheBody) {
  box_.write("alert.txt", "Hello $name\n" + string(300000, 'w') + "\nBye\n");
  SendNewEntryAlert(alert_);
  EXPECT_EQ(Body(), "Hello Bob\r\n");
  EXPECT_TRUE(MailRan());
}

}  // namespace
}  // namespace vellumo
