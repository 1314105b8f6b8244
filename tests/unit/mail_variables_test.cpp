/*
 * Checks the alert text helpers against fixed inputs: ExpandVariables replaces known "$" variables
 * in a set order and within a length limit, MakeTempFileName builds a dated body-file path,
 * MatchesKeptName and MatchWildcardNoCase compare file names with patterns, and
 * WithoutShellSpecials strips characters a shell would read. The inputs come from kEntryTime and
 * Facts, so any change to the variable order, the date format, the truncation or the name layout
 * shows up here as a string mismatch.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/command.h"
#include "support/mail_alert.h"
#include "text/wildcard.h"

namespace vellumo {
namespace {

using std::string;

// Every expected date and time string below, from "01/06/2011" to the weekday in "$fulldate",
// follows from this one value, so changing it means rewriting those strings.
const TimeValue kEntryTime = MakeTimeValue(2011, 6, 1, 14, 3, 9);  // a Wednesday

// Each variable gets a value unlike every other, so a variable replaced by the wrong value is
// visible; tests copy this and change single fields.
AlertVariables Facts() {
  AlertVariables v;
  v.entryTime = kEntryTime;
  v.clientAddress = "10.0.0.7";
  v.bookTitle = "Family Book";
  v.eventText = "New-Entry";
  v.name = "Bob";
  v.link = "http://h/cgi?book=Family&pos=3";
  v.website = "https://vellumo.org/";
  v.countryCode = "DE";
  v.countryName = "Germany";
  return v;
}

// Takes the text by value and returns the changed copy, so every case starts clean; the default
// limit of 1024 is far above any case, so only TextNeverPassesItsLimit reaches truncation.
string Expanded(string text, const AlertVariables& values = Facts(), std::size_t limit = 1024) {
  ExpandVariables(text, values, limit);
  return text;
}

TEST(ExpandVariables, EachVariableBecomesItsValue) {
  const struct {
    string text;
    string want;
  } cases[] = {
      {"$default", "Vellumo alert: 01/06/2011 at 14:03:09"},
      {"$bookname|$exename|$action|$name", "Family Book|Vellumo|New-Entry|Bob"},
      {"$fulldate $time", "Wednesday 1st June 2011 14:03:09"},
      {"$website $link", "https://vellumo.org/ http://h/cgi?book=Family&pos=3"},
      {"$ip $geo_code $geo_country $geo_name", "10.0.0.7 DE Germany Germany"},
      // Only the first occurrence, and only the exact spelling.
      {"$date and $date", "01/06/2011 and $date"},
      {"$Date $NAME $mailbody", "$Date $NAME $mailbody"},
      // "$default" brings a "$date" of its own, but the line's own "$date"
      // comes first and takes the date's one replacement.
      {"$date / $default", "01/06/2011 / Vellumo alert: $date at 14:03:09"},
      {"$default / $date", "Vellumo alert: 01/06/2011 at 14:03:09 / $date"},
  };
  for (const auto& c : cases) EXPECT_EQ(Expanded(c.text), c.want) << c.text;
}

TEST(ExpandVariables, LaterStepsSeeWhatEarlierOnesPutIn) {
  AlertVariables values = Facts();
  values.name = "I am $ip";
  // The value of "$name" goes in before "$ip" is looked for, so the "$ip" carried in by the name
  // is replaced as well.
  EXPECT_EQ(Expanded("From $name", values), "From I am 10.0.0.7");
  // "$ip" came before "$geo_code": a client address holding it stays as is.
  values.name = "Bob";
  // The reverse order: "$ip" is handled after "$name", so a "$name" brought in by the address
  // finds no later step to replace it.
  values.clientAddress = "$name";
  EXPECT_EQ(Expanded("$ip", values), "$name");
}

TEST(ExpandVariables, UnknownCountryHasStandIns) {
  AlertVariables values = Facts();
  values.countryCode = "";
  values.countryName = "";
  // Empty country fields give "--" for the code and "Unknown" for both names.
  EXPECT_EQ(Expanded("$geo_code $geo_country $geo_name", values), "-- Unknown Unknown");
}

TEST(ExpandVariables, TextNeverPassesItsLimit) {
  AlertVariables values = Facts();
  const string longName(50, 'n');
  values.name = longName;
  // "ab " takes 3 of the 20 characters and leaves room for 17 n's; nothing after the cut survives,
  // so " cd $ip" is dropped whole.
  EXPECT_EQ(Expanded("ab $name cd $ip", values, 20), "ab " + string(17, 'n'));
  // The 30 x's already pass 20, so the text is cut to 20 and "$ip" never appears.
  EXPECT_EQ(Expanded(string(30, 'x') + "$ip", values, 20), string(20, 'x'));
  // A variable cut in half by an earlier value is no longer a variable.
  EXPECT_EQ(Expanded("$name$ip", values, 53), longName + "10.");
  // At 52, the first step already cuts "$ip" to "$i", which is no longer a variable and so stays.
  EXPECT_EQ(Expanded("$name$ip", values, 52), longName + "$i");
}

TEST(MakeTempFileName, DateTimeAndSixRandomDigits) {
  const string folder = "/srv/tmp/";
  const string path = MakeTempFileName(folder, kEntryTime);
  const string head = folder + "Vellumo-20110601-140309-";
  // The 10 characters after the head are six digits and ".tmp".
  ASSERT_EQ(path.size(), head.size() + 10) << path;
  EXPECT_EQ(path.substr(0, head.size()), head);
  EXPECT_EQ(path.substr(path.size() - 4), ".tmp");
  for (std::size_t i = head.size(); i < head.size() + 6; ++i) {
    EXPECT_TRUE(path[i] >= '0' && path[i] <= '9') << path;
  }
}

TEST(MakeTempFileName, FolderSeparatorAndPathLimit) {
  const std::size_t nameLength = string("Vellumo-20110601-140309-123456.tmp").size();
  // A folder without a trailing "/" gets one added.
  EXPECT_EQ(MakeTempFileName("/srv/tmp", kEntryTime).substr(0, 17), "/srv/tmp/Vellumo-");
  EXPECT_EQ(MakeTempFileName("", kEntryTime).substr(0, 8), "Vellumo-");  // the current folder
  // The folder is kMaxPath minus nameLength characters long, so the full path is exactly kMaxPath;
  // two more characters push it over and the result is "".
  const string fits = "/" + string(kMaxPath - nameLength - 2, 'd') + "/";
  EXPECT_EQ(MakeTempFileName(fits, kEntryTime).size(), kMaxPath);
  EXPECT_EQ(MakeTempFileName("/d" + fits, kEntryTime), "");
}

TEST(MatchesKeptName, OnlyBodyFilesOfTheEntryDay) {
  const string keep = "Vellumo-20110601-*.tmp";
  const struct {
    string name;
    bool kept;
  } cases[] = {
      {"Vellumo-20110601-140309-123456.tmp", true},
      {"Vellumo-20110601-000000-000000.TMP", true},  // extensions are not compared
      {"Vellumo-20110531-235959-123456.tmp", false},
      {"vellumo-20110601-140309-123456.tmp", false},  // letter case counts
      {"Vellumo-20110601.tmp", false},                // shorter than the pattern
  };
  // MatchesKeptName is case sensitive, unlike MatchWildcardNoCase below.
  for (const auto& c : cases) EXPECT_EQ(MatchesKeptName(c.name, keep), c.kept) << c.name;
  EXPECT_TRUE(MatchesKeptName("abcd.x", "a?c*.x"));
  EXPECT_TRUE(MatchesKeptName("abcd.x", "a.b*.x"));  // the pattern's '.' is passed over
  EXPECT_TRUE(MatchesKeptName("abcdef", "abc"));     // without '*' the name need only begin so
  EXPECT_FALSE(MatchesKeptName("abd", "abc"));
}

// Here the whole name must match, letter case is ignored, "*" may match nothing, and an empty
// pattern matches no name that has characters.
TEST(Wildcard, StarQuestionMarkAndLetterCase) {
  const struct {
    string pattern;
    string name;
    bool match;
  } cases[] = {
      {"Vellumo-*.tmp", "Vellumo-20110601-140309-123456.tmp", true},
      {"Vellumo-*.tmp", "VELLUMO-X.TMP", true},
      {"Vellumo-*.tmp", "Vellumo-.tmp", true},
      {"Vellumo-*.tmp", "Vellumo-x.tmpl", false},
      {"Vellumo-*.tmp", "Vellumo.tmp", false},
      {"Vellumo-*.tmp", "xVellumo-1.tmp", false},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"*", "", true},
      {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchWildcardNoCase(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(WithoutShellSpecials, RemovesWhatTheShellReadsAndKeepsTheRest) {
  // Spaces, letters, digits and "-,@+/=._:" stay; the listed punctuation and every control byte,
  // tab, newline and DEL included, go.
  EXPECT_EQ(WithoutShellSpecials("!\"#$%&'()*;<>?[\\]^`{|}~"), "");
  EXPECT_EQ(WithoutShellSpecials("a\tb\nc\rd\x01" "e\x7F" "f"), "abcdef");
  EXPECT_EQ(WithoutShellSpecials("Jo Smith-Brown, jo@x.org +1 /a=b.c_d:e"),
            "Jo Smith-Brown, jo@x.org +1 /a=b.c_d:e");
  EXPECT_EQ(WithoutShellSpecials("J\xC3\xBCrgen"), "J\xC3\xBCrgen");  // 8-bit letters stay
}

}  // namespace
}  // namespace vellumo
