/*
 * Tests the list files that gate requests. IsListed checks a client address, and optionally
 * request variables and a ban clock, against a block list. AppendBlockedAddress writes the
 * program's own dated ban lines, and those lines expire again through ProgramBanEnd and
 * WithoutEndedBans. FindKeyword looks up keyword lists, CheckListText vets list text posted for
 * editing, and SaveTextFile either replaces a file or appends to it. Lines are parsed with the
 * bounded line reader: a long line keeps its first 256 characters, NUL ends a line, lone CRs join
 * lines, and a runaway line is skipped and marks the answer as damaged. Concurrent tests check
 * that appends and rewrites never lose or tear lines.
 */
#include "access/list_files.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "scratch_dir.h"
#include "support/time_format.h"

namespace vellumo {
namespace {

// The variables of a request that sets none the list names.
const EnvironmentList kNoVariables;

using std::string;
using MaybeText = std::optional<std::string_view>;

constexpr auto kNone = std::nullopt;

// Sets (or, with nullptr, removes) one environment variable for the life of
// the guard and then puts back what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (previous_) {
      setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  string name_;
  std::optional<string> previous_;
};

// A list of distinct addresses from 172.16.0.0 on, with the line ends and
// comments the program writes.
string NumberedBlockList(int lines) {
  string list;
  for (int i = 0; i < lines; ++i) {
    list += "172." + std::to_string(16 + i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
            std::to_string(i % 256) + " ; Blocked on 05/06/2011 at 14:03:09\r\n";
  }
  return list;
}

// Bytes of every value, each line 255 bytes long with a NUL somewhere in it.
string BinaryJunk() {
  string junk;
  // Because 37 is odd, multiplying by it steps through all 256 byte values once in every 256
  // positions. That puts exactly one LF and one NUL in each run of 256 bytes, across 16 such runs.
  for (int i = 0; i < 4096; ++i) junk += static_cast<char>(i * 37 % 256);
  return junk;
}

// The address of a whole line as AppendBlockedAddress writes it for the
// reason keyword "spam" (read up to its LF), or nothing for a line of any
// other shape.
std::optional<string> AddressOfBlockedLine(const string& line) {
  constexpr std::string_view kMarker = " ; Blocked on ";
  // '0': any digit.
  constexpr std::string_view kShape = "00/00/0000 at 00:00:00 by Vellumo for keyword \"spam\"\r";
  std::size_t marker = line.find(kMarker);
  // The length must match exactly, so a line with extra text after the closing quote, or with a
  // cut pattern, is rejected before the characters are compared.
  if (marker == string::npos || line.size() != marker + kMarker.size() + kShape.size()) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    char c = line[marker + kMarker.size() + i];
    bool fits = kShape[i] == '0' ? c >= '0' && c <= '9' : c == kShape[i];
    if (!fits) return std::nullopt;
  }
  // Everything before the marker is taken as the address; the caller needs it only to show that
  // the line is whole.
  return line.substr(0, marker);
}

// 5 June 2011, 14:03:09 on the local clock, and the same a number of days on.
const TimeValue kBanTime = MakeTimeValue(2011, 6, 5, 14, 3, 9);
// TimeValue counts seconds, as the "its last second" case below relies on when it subtracts 1 from
// an end time.
constexpr TimeValue kDay = 86400;
// A ban reason holds its kind and then the text that was found.
const BanReason kSpamKeyword{"keyword", "spam"};

// BlockListEntry cuts a line at its first "#" if it has one, and otherwise at its first ";". It
// then trims spaces and tabs and gives nothing when no text is left. That is why a ";" note
// survives before a "#", while a line whose first non-blank character is ";" is empty.
TEST(BlockList, TakesLinesApart) {
  const struct {
    string line;
    MaybeText entry;
  } cases[] = {
      {"", kNone},
      {"   ", kNone},
      {" \t ", kNone},
      {"10.1.2.3", "10.1.2.3"},
      {"  10.1.2.3  # note", "10.1.2.3"},
      {"10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09", "10.1.2.3"},
      {"   ;10.1.2.3", kNone},
      {"#10.1.2.3", kNone},
      {"10.1.2.3 ; first offence # spam", "10.1.2.3 ; first offence"},
      {"10.1.2.3#x;y", "10.1.2.3"},
      {"HTTP_USER_AGENT = Bad Bot ; note", "HTTP_USER_AGENT = Bad Bot"},
  };
  for (const auto& c : cases) EXPECT_EQ(BlockListEntry(c.line), c.entry) << '"' << c.line << '"';
}

TEST(BlockList, ListsTheRequestsItsLinesCover) {
  // The address followed by 248 spaces fills exactly 256 characters, so the "junk" part falls in
  // the discarded rest of the line.
  const string x300 = "10.1.2.3" + string(248, ' ') + "junk  10.5.5.5" + string(30, ' ');
  const struct {
    const char* name;
    string list;
    string address;
    bool wildcard;
    bool listed;
  } cases[] = {
      {"a line the program appends", "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09\r\n",
       "10.1.2.3", true, true},
      {"spaces and a # note", "  10.1.2.3  # note\r\n", "10.1.2.3", true, true},
      {"the bare address, no line end", "10.1.2.3", "10.1.2.3", true, true},
      {"a ';' line indented", "   ;10.1.2.3\r\n", "10.1.2.3", true, false},
      {"empty lines and spaces", "\r\n\n   \r\n\t\n", "10.1.2.3", true, false},
      {"a ';' kept before '#', wildcard", "10.1.2.3 ; first offence # spam\n", "10.1.2.3", true, false},
      {"a ';' kept before '#', prefix", "10.1.2.3 ; first offence # spam\n", "10.1.2.3", false, true},
      {"a pattern", "192.168.0.1\n10.1.*\n", "10.1.2.3", true, true},
      {"a network", "10.1.2.0/24\n", "10.1.2.3", true, true},
      {"a prefix without wildcards", "10.1.2.30\n", "10.1.2.3", false, true},
      {"a long line is its first 256 characters", x300 + "\r\n10.9.9.9\r\n", "10.1.2.3", true, true},
      {"the line after a long one", x300 + "\r\n10.9.9.9\r\n", "10.9.9.9", true, true},
      {"the rest of a long line is no line", x300 + "\r\n10.9.9.9\r\n", "10.5.5.5", true, false},
      {"CR line ends make one line", "10.9.9.9\r10.1.2.3\r", "10.9.9.9", false, true},
      {"of which later entries are no part", "10.9.9.9\r10.1.2.3\r", "10.1.2.3", false, false},
      {"a line ends at a NUL", string("10.1.2.3\0junk\n", 14), "10.1.2.3", true, true},
      {"binary junk", BinaryJunk(), "10.1.2.3", true, false},
      {"binary junk, then the address", BinaryJunk() + "\n10.1.2.3\n", "10.1.2.3", true, true},
  };
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  for (const auto& c : cases) {
    box.write("Vellumo-ipblock.txt", c.list);
    // The fourth argument is the list of request variables; nullptr switches environment
    // conditions off, as the environment test below shows.
    EXPECT_EQ(IsListed(c.address, path, c.wildcard, nullptr).listed, c.listed) << c.name;
  }
}

TEST(BlockList, MissingOrUnreadableListsNobody) {
  ScratchDir box;
  // An empty path, a missing file and a directory all give the answer "not listed" instead of an
  // error.
  EXPECT_FALSE(IsListed("10.1.2.3", "", false, &kNoVariables).listed);
  EXPECT_FALSE(IsListed("10.1.2.3", box.path("missing.txt"), false, &kNoVariables).listed);
  EXPECT_FALSE(IsListed("10.1.2.3", box.dir(), false, &kNoVariables).listed);
}

// A NAME=VALUE entry lists the request when a variable with that exact name is set and its value
// equals the whole entry value, ignoring case.
TEST(BlockList, EnvironmentConditionsCompareWholeValuesIgnoringCase) {
  const struct {
    const char* name;
    const char* agent;  // nullptr: the variable is not set
    string line;
    bool environment;
    bool listed;
  } cases[] = {
      {"same value, other case", "badbot", "HTTP_USER_AGENT=BadBot", true, true},
      {"a longer value", "BadBot/2.0", "HTTP_USER_AGENT=BadBot", true, false},
      {"conditions switched off", "badbot", "HTTP_USER_AGENT=BadBot", false, false},
      {"spaces around '=' belong to the name", "BadBot", "HTTP_USER_AGENT = BadBot", true, false},
      {"an empty value of a set variable", "", "HTTP_USER_AGENT=", true, true},
      {"a variable that is not set", nullptr, "HTTP_USER_AGENT=", true, false},
      {"the first '=' splits", "a=b", "HTTP_USER_AGENT=A=B # note", true, true},
      {"names keep their case", "BadBot", "http_user_agent=BadBot", true, false},
  };
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  for (const auto& c : cases) {
    EnvironmentList variables;
    // Only a set agent gets an entry, so a nullptr agent leaves the list empty, and the variable
    // counts as unset rather than empty.
    if (c.agent != nullptr) variables.emplace_back("HTTP_USER_AGENT", c.agent);
    box.write("Vellumo-ipblock.txt", "# bots\r\n" + c.line + "\r\n");
    EXPECT_EQ(IsListed("10.1.2.3", path, true, c.environment ? &variables : nullptr).listed,
              c.listed)
        << c.name;
  }
}

TEST(BlockList, LongListIsReadToItsEnd) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  box.write("Vellumo-ipblock.txt", NumberedBlockList(100000));
  EXPECT_FALSE(IsListed("192.168.7.7", path, true, &kNoVariables).listed);
  EXPECT_TRUE(IsListed("172.17.134.159", path, true, &kNoVariables).listed);  // line 100,000
  // The appended last line has no line end and must still be read as an entry.
  box.write("Vellumo-ipblock.txt", NumberedBlockList(100000) + "192.168.7.7");
  EXPECT_TRUE(IsListed("192.168.7.7", path, true, &kNoVariables).listed);
}

TEST(BlockList, AppendsTheProgramsBanLine) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  // The clock holds the current time and the number of days a ban lasts.
  const BanClock clock{kBanTime, 7};
  // An empty address is refused with false.
  EXPECT_FALSE(AppendBlockedAddress(path, "", kSpamKeyword, clock));
  for (const char* local : {"127.0.0.1", "::1", "::ffff:127.0.0.1"}) {
    // The three loopback forms count as a success, but the expected listing below shows that
    // nothing is written for them.
    EXPECT_TRUE(AppendBlockedAddress(path, local, kSpamKeyword, clock)) << local;
  }
  EXPECT_FALSE(box.names().count("Vellumo-ipblock.txt")) << "nothing written for the local machine";
  // A missing directory and an empty path both return false.
  EXPECT_FALSE(AppendBlockedAddress(box.path("no/such/dir.txt"), "10.1.2.3", kSpamKeyword, clock));
  EXPECT_FALSE(AppendBlockedAddress("", "10.1.2.3", kSpamKeyword, clock));

  box.write("Vellumo-ipblock.txt", "# hand-made\r\n");
  ASSERT_TRUE(AppendBlockedAddress(path, "10.1.2.3", BanReason{"keyword", "viagra"}, clock));
  ASSERT_TRUE(AppendBlockedAddress(path, "2001:db8::1", BanReason{"HTML tag", "<b>"}, clock));
  EXPECT_EQ(box.read("Vellumo-ipblock.txt"),
            "# hand-made\r\n"
            "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo for keyword \"viagra\"\r\n"
            "2001:db8::/64 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo for HTML tag \"<b>\"\r\n");
  const BlockListAnswer answer = IsListed("10.1.2.3", path, true, nullptr, clock);
  EXPECT_TRUE(answer.listed);
  // The ban ends seven days of the clock after the time written in the line.
  EXPECT_EQ(answer.banEnds, kBanTime + 7 * kDay);
  EXPECT_TRUE(IsListed("2001:db8::ff", path, true, nullptr, clock).listed);
}

TEST(BlockList, BanLineKeepsItsShape) {
  const string start = "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo";
  // The 15 characters are the 14 of " for keyword \"" plus the closing quote, so this reason makes
  // the line exactly 255 characters long without its CR LF.
  const string longest = string(255 - start.size() - 15, 'k');  // " for keyword \"" and '"'
  const struct {
    const char* name;
    string address;
    string kind;
    string found;
    string line;
  } cases[] = {
      {"a keyword", "10.1.2.3", "keyword", "viagra", start + " for keyword \"viagra\"\r\n"},
      {"a phrase with spaces", "10.1.2.3", "keyword", " spam ", start + " for keyword \" spam \"\r\n"},
      {"'#' would end the entry", "10.1.2.3", "keyword", "#1 pills", start + " for keyword \"?1 pills\"\r\n"},
      {"control characters", "10.1.2.3", "keyword", string("a\r\nb\0c\x7f", 7), start + " for keyword \"a??b?c?\"\r\n"},
      {"no reason", "10.1.2.3", "", "", start + "\r\n"},
      {"the longest reason", "10.1.2.3", "keyword", longest, start + " for keyword \"" + longest + "\"\r\n"},
      {"a longer one is cut", "10.1.2.3", "keyword", longest + "xyz", start + " for keyword \"" + longest + "\"\r\n"},
  };
  for (const auto& c : cases) {
    const string line = BlockedAddressLine(c.address, BanReason{c.kind, c.found}, kBanTime);
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_LE(line.size(), 257u) << c.name;
    // Dropping the CR LF gives the line as the list reader sees it.
    const string read = line.substr(0, line.size() - 2);
    EXPECT_EQ(BlockListEntry(read), MaybeText("10.1.2.3")) << c.name;
    // Every shape written here must parse back to its address and to an end exactly seven days
    // after the written time.
    EXPECT_EQ(ProgramBanEnd(read, 7), kBanTime + 7 * kDay) << c.name;
  }
}

// ProgramBanEnd gives an end only for a line that is exactly the program's own ban line, with the
// ban length taken from its second argument. A ban length of 0 means bans never end. Lines from
// the older form, lines written by hand, and lines with anything extra stay forever.
TEST(BlockList, OnlyTheProgramsBansEnd) {
  const string ban = "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo";
  const struct {
    const char* name;
    string line;
    int banDays;
    std::optional<TimeValue> end;
  } cases[] = {
      {"the program's ban", ban + " for keyword \"viagra\"", 7, kBanTime + 7 * kDay},
      {"without a reason", ban, 7, kBanTime + 7 * kDay},
      {"a day", ban, 1, kBanTime + kDay},
      {"ten years", ban, 3650, kBanTime + 3650 * kDay},
      {"indented, with trailing spaces", "  " + ban + "  ", 7, kBanTime + 7 * kDay},
      {"bans that never end", ban, 0, std::nullopt},
      {"the older form", "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09", 7, std::nullopt},
      {"the administrator's", "10.1.2.3 ; spammer", 7, std::nullopt},
      {"a note with '#'", ban + " # keep", 7, std::nullopt},
      {"an earlier ';'", "10.1.2.3 ; x ; Blocked on 05/06/2011 at 14:03:09 by Vellumo", 7, std::nullopt},
      {"another marker", "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by hand", 7, std::nullopt},
      {"text after the marker", ban + "!", 7, std::nullopt},
      {"no month 13", "10.1.2.3 ; Blocked on 05/13/2011 at 14:03:09 by Vellumo", 7, std::nullopt},
      {"no hour 24", "10.1.2.3 ; Blocked on 05/06/2011 at 24:03:09 by Vellumo", 7, std::nullopt},
      {"a short date", "10.1.2.3 ; Blocked on 5/6/2011 at 14:03:09 by Vellumo", 7, std::nullopt},
      {"256 characters", ban + " for keyword \"" + string(256 - ban.size() - 15, 'k') + "\"", 7, std::nullopt},
      {"an empty line", "", 7, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgramBanEnd(c.line, c.banDays), c.end) << c.name;
}

TEST(BlockList, EndedBansListNobody) {
  const string ban = "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo\r\n";
  const string laterBan = "10.1.2.0/24 ; Blocked on 07/06/2011 at 09:00:00 by Vellumo\r\n";
  // The later ban is dated two days after the first and also lasts seven days, so this is when it
  // ends.
  const TimeValue laterEnd = MakeTimeValue(2011, 6, 14, 9, 0, 0);
  const struct {
    const char* name;
    string list;
    BanClock clock;
    bool listed;
    std::optional<TimeValue> ends;
  } cases[] = {
      {"a ban in force", ban, {kBanTime, 7}, true, kBanTime + 7 * kDay},
      {"its last second", ban, {kBanTime + 7 * kDay - 1, 7}, true, kBanTime + 7 * kDay},
      {"ended", ban, {kBanTime + 7 * kDay, 7}, false, std::nullopt},
      {"bans that never end", ban, {kBanTime + 999 * kDay, 0}, true, std::nullopt},
      {"the default clock", ban, BanClock(), true, std::nullopt},
      {"the later of two bans", ban + laterBan, {kBanTime, 7}, true, laterEnd},
      {"one ended, one in force", ban + laterBan, {kBanTime + 8 * kDay, 7}, true, laterEnd},
      {"a lasting line after a ban", ban + "10.1.*\r\n", {kBanTime, 7}, true, std::nullopt},
      {"a lasting line before a ban", "10.1.*\r\n" + ban, {kBanTime, 7}, true, std::nullopt},
      {"the older form never ends", "10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09\r\n",
       {kBanTime + 999 * kDay, 7}, true, std::nullopt},
  };
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  for (const auto& c : cases) {
    box.write("Vellumo-ipblock.txt", c.list);
    const BlockListAnswer answer = IsListed("10.1.2.3", path, true, nullptr, c.clock);
    EXPECT_EQ(answer.listed, c.listed) << c.name;
    EXPECT_EQ(answer.banEnds, c.ends) << c.name;
  }
}

TEST(BlockList, EndedBansLeaveTheFileAndNothingElseDoes) {
  const string ended = "10.1.1.1 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo for keyword \"a\"\r\n";
  const string inForce = "10.2.2.2 ; Blocked on 10/06/2011 at 08:00:00 by Vellumo\n";
  const string older = "10.3.3.3 ; Blocked on 05/06/2011 at 14:03:09\r\n";
  const string hand = "\t10.4.4.4  # by hand\r\n";
  // Junk with NUL, 0xFF and lone CRs, followed by a 300-character line, is not a ban line, so it
  // must pass through byte for byte.
  const string odd = string("junk\0\xff\r\r\n", 9) + string(300, 'x') + "\n";
  const string list = "# bans\r\n" + ended + hand + inForce + ended + odd + older + "10.5.5.5";
  const BanClock clock{kBanTime + 7 * kDay, 7};
  // Both copies of the ended ban are removed, and every other line keeps its bytes and its order,
  // including the final line without a line end.
  EXPECT_EQ(WithoutEndedBans(list, clock), "# bans\r\n" + hand + inForce + odd + older + "10.5.5.5");
  // With a ban length of 0 nothing ends, so the text comes back unchanged.
  EXPECT_EQ(WithoutEndedBans(list, BanClock{kBanTime + 7 * kDay, 0}), list);
  EXPECT_EQ(WithoutEndedBans(list, BanClock{kBanTime, 7}), list);
  EXPECT_EQ(WithoutEndedBans("", clock), "");
  // An ended ban with no line end is removed completely, leaving an empty text.
  EXPECT_EQ(WithoutEndedBans(ended.substr(0, ended.size() - 2), clock), "");  // no line end

  // The next ban writes the list anew without them; with none ended, it is
  // one append to the same file (the second name of the file sees it).
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  box.write("Vellumo-ipblock.txt", list);
  // The hard link shows how the list is written: an append in place reaches both names, while a
  // replacement leaves the second name on the old file.
  std::filesystem::create_hard_link(path, box.path("second-name.txt"));
  // At the first ban's own time nothing has ended, so this ban must be a plain append that both
  // names see.
  ASSERT_TRUE(AppendBlockedAddress(path, "10.9.9.9", kSpamKeyword, BanClock{kBanTime, 7}));
  const string appended = list + BlockedAddressLine("10.9.9.9", kSpamKeyword, kBanTime);
  EXPECT_EQ(box.read("Vellumo-ipblock.txt"), appended);
  EXPECT_EQ(box.read("second-name.txt"), appended);

  // By this clock the copies of the first ban have ended, so the list is written anew without
  // them, and the new ban follows.
  ASSERT_TRUE(AppendBlockedAddress(path, "10.8.8.8", kSpamKeyword, clock));
  EXPECT_EQ(box.read("Vellumo-ipblock.txt"),
            WithoutEndedBans(appended, clock) + BlockedAddressLine("10.8.8.8", kSpamKeyword, clock.now));
  // The second name still holds the old contents, which shows that the list was replaced by a new
  // file rather than rewritten in place.
  EXPECT_EQ(box.read("second-name.txt"), appended);
  // Only the two names remain, so no temporary file is left behind after the rewrite.
  EXPECT_EQ(box.names(), (std::set<string>{"Vellumo-ipblock.txt", "second-name.txt"}));
}

// Requests refusing posts at the same moment each add one whole line, and
// none is lost while others write the list anew without its ended bans.
// Half the writers date their bans long ago, so that the other half keeps
// finding ended bans and rewriting the list while everyone appends.
TEST(BlockList, ConcurrentAppendsAddWholeLines) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  constexpr int kWriters = 8;
  constexpr int kLinesEach = 250;
  const TimeValue today = kBanTime + 100 * kDay;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      // Even writers use today's clock; odd writers date their bans 100 days earlier, so today's
      // writers see those bans as ended.
      const BanClock clock{w % 2 == 0 ? today : kBanTime, 7};
      for (int i = 0; i < kLinesEach; ++i) {
        // The return value is ignored here; the check afterwards looks only at which lines are in
        // the file.
        AppendBlockedAddress(path, "10." + std::to_string(w) + ".0." + std::to_string(i),
                             kSpamKeyword, clock);
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::istringstream lines(box.read("Vellumo-ipblock.txt"));
  std::set<string> addresses;
  for (string line; std::getline(lines, line);) {
    std::optional<string> address = AddressOfBlockedLine(line);
    // Every line must be one whole ban line, so two appends or an append and a rewrite never
    // interleave their bytes.
    ASSERT_TRUE(address) << line;
    addresses.insert(*address);
  }
  // Only even writers are checked, because the lines of odd writers may be removed as ended by the
  // rewrites.
  for (int w = 0; w < kWriters; w += 2) {
    for (int i = 0; i < kLinesEach; ++i) {
      const string address = "10." + std::to_string(w) + ".0." + std::to_string(i);
      EXPECT_TRUE(addresses.count(address)) << address;
    }
  }
}

// KeywordOfLine treats a line as a comment only when it starts in its first column with "#", ";",
// or "rem" followed by a space in any case. The rest of the line is trimmed, quotes at both ends
// are removed (both pairs in the doubled case) while the spaces inside are kept, and a line left
// empty gives no keyword.
TEST(KeywordList, TakesLinesApart) {
  const struct {
    string line;
    MaybeText keyword;
  } cases[] = {
      {"", kNone},
      {"# comment", kNone},
      {"; comment", kNone},
      {"rem comment", kNone},
      {"REM ", kNone},
      {"  # casino", "# casino"},
      {"REMINDER", "REMINDER"},
      {"REM", "REM"},
      {"   ", kNone},
      {"\"\"", kNone},
      {"  \"  \"  ", "  "},
      {"  viagra  ", "viagra"},
      {"\" spam \"", " spam "},
      {"\"\"quoted\"\"", "quoted"},
      {"a#b;c", "a#b;c"},
      {"mid\"dle", "mid\"dle"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeywordOfLine(c.line), c.keyword) << '"' << c.line << '"';
}

TEST(KeywordList, FindsTheFirstKeywordOfTheList) {
  // The list starts with three comment lines; "  ;x" is indented, so it is a keyword rather than a
  // comment.
  const string list = "# casino\r\nrem poker\r\nREMINDER\r\n  ;x\r\nViagra\r\n\" spam \"\r\n";
  const struct {
    string text;
    std::optional<string> keyword;
  } cases[] = {
      {"buy VIAGRA now", "Viagra"},
      {"viagras", std::nullopt},  // whole words only
      {"more viagras than viagra", "Viagra"},
      {"viagra reminder", "REMINDER"},  // list order, not message order
      {"a spam b", " spam "},
      {"spammer", std::nullopt},
      {"casino poker", std::nullopt},
      {"say ;x", ";x"},
      {"", std::nullopt},
  };
  ScratchDir box;
  box.write("keywords.txt", list);
  for (const auto& c : cases) {
    EXPECT_EQ(FindKeyword(box.path("keywords.txt"), c.text).keyword, c.keyword) << c.text;
  }
  // A missing list or an empty path finds nothing.
  EXPECT_EQ(FindKeyword(box.path("missing.txt"), "viagra").keyword, std::nullopt);
  EXPECT_EQ(FindKeyword("", "viagra").keyword, std::nullopt);
}

// ContainsKeyword works on windows-1252 bytes. A side of the keyword that is a letter or digit
// needs a non-word byte or the end of the text next to it, and "*" at a side lifts that need.
// Letters of windows-1252 above 0x7F count as word bytes, and the other bytes above 0x7F do not.
TEST(KeywordList, MatchesWholeWordsAndPhrases) {
  const struct {
    string text;
    const char* keyword;
    bool found;
  } cases[] = {
      // Whole words, in any letter case.
      {"buy viagra now", "viagra", true},
      {"VIAGRA!", "viagra", true},
      {"Buy Viagra", "VIAGRA", true},
      {"viagra", "viagra", true},
      {"(viagra)", "viagra", true},
      {"viagra,cialis.", "cialis", true},
      {"specialists", "cialis", false},
      {"viagras", "viagra", false},
      {"buyviagra", "viagra", false},
      {"viagra2", "viagra", false},  // digits belong to words
      {"2viagra", "viagra", false},
      {"viagras and viagra", "viagra", true},  // the second place is a whole word
      {"", "viagra", false},
      // Phrases.
      {"cheap pills online", "cheap pills", true},
      {"cheap pillsx", "cheap pills", false},
      {"xcheap pills", "cheap pills", false},
      {"cheap  pills", "cheap pills", false},
      // Sides that are no letter or digit need no boundary.
      {"a spam b", " spam ", true},
      {"spam", " spam ", false},  // its spaces are part of it
      {"win $$$ now", "$$$", true},
      {"win$$$now", "$$$", true},
      {"say ;x", ";x", true},
      {"say;xy", ";x", false},
      // 8-bit letters of windows-1252 are letters; other bytes are not.
      {"caf\xE9viagra", "viagra", false},
      {"viagra\xC0", "viagra", false},
      {"\xFFviagra", "viagra", false},
      {"\x8Aviagra", "viagra", false},
      {"\x8Cviagra", "viagra", false},
      {"\x9Fviagra", "viagra", false},
      {"\xAAviagra", "viagra", false},
      {"\xB5viagra", "viagra", false},
      {"viagra\xBA", "viagra", false},
      {"\xD7viagra\xF7", "viagra", true},
      {"\xA9viagra\xAE", "viagra", true},
      {"\x80viagra\x85", "viagra", true},
      {"\x8Bviagra\x9B", "viagra", true},
      // '*' lets a side match inside words.
      {"viagras", "viagra*", true},
      {"buyviagra", "viagra*", false},
      {"buyviagra", "*viagra", true},
      {"specialists", "*cialis*", true},
      {"specialists", "*cialis", false},
      {"specialists", "cialis*", false},
      {"viagra", "viagra*", true},
      {"viagra*", "viagra*", true},
      {"cheap pillsx", "\"cheap pills\"*", true},
      {"a*b", "*", true},  // nothing but stars: taken as it is
      {"ab", "*", false},
      {"a**b", "**", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ContainsKeyword(c.text, c.keyword), c.found) << c.text << " / " << c.keyword;
  }
  // The list's lines: the keyword is reported as its line gives it.
  ScratchDir box;
  box.write("keywords.txt", "viagra*\r\n\"*cialis*\"\r\n\" spam \"\r\n");
  const string path = box.path("keywords.txt");
  EXPECT_EQ(FindKeyword(path, "VIAGRAS").keyword, "viagra*");
  EXPECT_EQ(FindKeyword(path, "specialists").keyword, "*cialis*");
  EXPECT_EQ(FindKeyword(path, "no spam here").keyword, " spam ");
  EXPECT_EQ(FindKeyword(path, "spammers").keyword, std::nullopt);
}

TEST(KeywordList, OddFilesGiveTheGrammarsAnswer) {
  ScratchDir box;
  const string path = box.path("keywords.txt");
  // Lone CRs are dropped, so the two words read as one line and one keyword.
  box.write("keywords.txt", "cialis\rviagra\r");  // one line: "cialisviagra"
  EXPECT_EQ(FindKeyword(path, "viagra").keyword, std::nullopt);
  EXPECT_EQ(FindKeyword(path, "CIALISVIAGRA").keyword, "cialisviagra");
  // The junk lines give no keyword that matches, and the line after them is still read.
  box.write("keywords.txt", BinaryJunk() + "\nviagra\n");
  EXPECT_EQ(FindKeyword(path, "VIAGRA").keyword, "viagra");

  string many;
  for (int i = 0; i < 10000; ++i) many += "word" + std::to_string(i) + "x\r\n";
  box.write("keywords.txt", many + "phentermine\r\n");
  // The last of 10001 keywords is found in a text that starts with 4000 bytes of letters.
  EXPECT_EQ(FindKeyword(path, string(4000, 'a') + " Phentermine").keyword, "phentermine");
  EXPECT_EQ(FindKeyword(path, "word9999x").keyword, "word9999x");
}

// The six words of old, and Vicodin spelt right beside the old spelling.
TEST(KeywordList, DefaultListHoldsSevenKeywords) {
  ScratchDir box;
  const string path = box.path("Vellumo-keywords.txt");
  // The third argument true replaces the file instead of appending to it.
  ASSERT_TRUE(SaveTextFile(path, kDefaultKeywordList, true));
  EXPECT_EQ(box.read("Vellumo-keywords.txt"),
            "cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\nvicodin\r\n");
  EXPECT_EQ(FindKeyword(path, "cheap HYDROCODONE").keyword, "hydrocodone");
  // Both words are in the default list; the answer is the one that comes earlier in the list.
  EXPECT_EQ(FindKeyword(path, "vidocin and prozac").keyword, "prozac");
}

// A list saved with lone CRs for line ends: every address on one line that
// runs on for hundreds of kilobytes.
string CarriageReturnList(int addresses) {
  string list;
  for (int i = 0; i < addresses; ++i) {
    // Each address is 10 or more characters plus a CR, so 20000 of them run past 200000 bytes
    // without ever ending a line.
    list += "10.2." + std::to_string(i / 256 % 256) + "." + std::to_string(i % 256) + "\r";
  }
  return list;
}

// A runaway line is skipped whole, the lists carry on after it, and their
// answer says the list is damaged once the reader has met that line.
TEST(ListFiles, RunawayLineIsSkippedAndReported) {
  // The 300000 x's run past the bound, so this line is read as a runaway line.
  const string runaway = "10.1.2.3 " + string(300000, 'x') + "\r\n";
  const struct {
    const char* name;
    string list;
    string address;
    bool listed;
    bool damaged;
  } cases[] = {
      // The list is indexed whole, so every request hears of the damage.
      {"a line before it", "10.9.9.9\r\n" + runaway + "10.5.5.5\r\n", "10.9.9.9", true, true},
      {"a line after it", "10.9.9.9\r\n" + runaway + "10.5.5.5\r\n", "10.5.5.5", true, true},
      {"its own start is no entry", "10.9.9.9\r\n" + runaway + "10.5.5.5\r\n", "10.1.2.3", false, true},
      {"nobody listed", runaway, "10.7.7.7", false, true},
      {"CR line ends", CarriageReturnList(20000) + "\n10.5.5.5\n", "10.2.0.1", false, true},
      {"after CR line ends", CarriageReturnList(20000) + "\n10.5.5.5\n", "10.5.5.5", true, true},
      {"a long rest that ends in time", "10.1.2.3" + string(199000, ' ') + "\n", "10.1.2.3", true, false},
  };
  ScratchDir box;
  const string path = box.path("list.txt");
  for (const auto& c : cases) {
    box.write("list.txt", c.list);
    const BlockListAnswer answer = IsListed(c.address, path, true, &kNoVariables);
    EXPECT_EQ(answer.listed, c.listed) << c.name;
    EXPECT_EQ(answer.damaged, c.damaged) << c.name;
  }

  box.write("list.txt", "viagra\r\n" + runaway + "cialis\r\n");
  const struct {
    const char* text;
    std::optional<string> keyword;
    bool damaged;
  } keywordCases[] = {
      {"viagra", "viagra", false},
      {"cialis", "cialis", true},
      {"nothing here", std::nullopt, true},
      {"10.1.2.3 xxxx", std::nullopt, true},
  };
  for (const auto& c : keywordCases) {
    const KeywordAnswer answer = FindKeyword(path, c.text);
    EXPECT_EQ(answer.keyword, c.keyword) << c.text;
    EXPECT_EQ(answer.damaged, c.damaged) << c.text;
  }
}

TEST(ListFiles, EditedTextIsVettedBeforeItIsSaved) {
  // Judging by the messages below, kMaxEditedListLine is 4096 characters.
  const string longest(kMaxEditedListLine, 'x');
  const struct {
    const char* name;
    string posted;
    std::optional<string> saved;  // nothing: refused
    const char* message;
  } cases[] = {
      {"CR LF and LF stay", "a\r\nb\nc", "a\r\nb\nc", ""},
      {"lone CRs become CR LF", "a\rb\rc\r", "a\r\nb\r\nc\r\n", ""},
      {"a CR before CR LF", "a\r\r\nb", "a\r\n\r\nb", ""},
      {"empty", "", "", ""},
      {"the longest line", longest + "\r\n" + longest, longest + "\r\n" + longest, ""},
      {"one byte more", "ok\r\n" + longest + "x\r\nok", std::nullopt,
       "Line 2 of the list is longer than 4096 characters<p>The list was not saved"},
      {"the last line, without its end", "ok\nok\n" + longest + "x", std::nullopt,
       "Line 3 of the list is longer than 4096 characters<p>The list was not saved"},
      {"addresses with lone CRs", CarriageReturnList(3), "10.2.0.0\r\n10.2.0.1\r\n10.2.0.2\r\n", ""},
  };
  for (const auto& c : cases) {
    const ListTextCheck check = CheckListText(c.posted);
    EXPECT_EQ(check.accepted, c.saved.has_value()) << c.name;
    // A refused text comes back empty, so check.text is compared with the empty string.
    EXPECT_EQ(check.text, c.saved.value_or("")) << c.name;
    EXPECT_EQ(check.message, c.message) << c.name;
  }
  // A list saved with lone CRs reads back line by line once vetted.
  ScratchDir box;
  const ListTextCheck check = CheckListText(CarriageReturnList(20000));
  ASSERT_TRUE(check.accepted);
  ASSERT_TRUE(SaveTextFile(box.path("list.txt"), check.text, true));
  // i = 78 × 256 + 31 = 19999, the last of the 20000 addresses, which is found only if the vetted
  // text really split the CRs into lines.
  const BlockListAnswer answer = IsListed("10.2.78.31", box.path("list.txt"), true, &kNoVariables);
  EXPECT_TRUE(answer.listed);
  // After vetting, no line runs past the bound, so the answer is not damaged.
  EXPECT_FALSE(answer.damaged);
}

TEST(SaveTextFile, WritesExactlyTheBytes) {
  ScratchDir box;
  const string path = box.path("list.txt");
  // The bytes include NUL, 0xFF, CR LF and LF, so any conversion of line ends or stop at NUL would
  // show.
  const string bytes("one\r\ntwo\r\n\0\xff\r\n\n", 14);
  box.write("list.txt", string(5000, 'o'));
  // The file is replaced by shorter content, and no bytes of the old 5000 may remain.
  ASSERT_TRUE(SaveTextFile(path, bytes, true));
  EXPECT_EQ(box.read("list.txt"), bytes);
  // Saving empty text leaves an empty file, not the old one.
  ASSERT_TRUE(SaveTextFile(path, "", true));
  EXPECT_EQ(box.read("list.txt"), "");

  ASSERT_TRUE(SaveTextFile(box.path("new.txt"), bytes, false));
  // With false the bytes are appended; the first call also creates the file.
  ASSERT_TRUE(SaveTextFile(box.path("new.txt"), "more\r\n", false));
  EXPECT_EQ(box.read("new.txt"), bytes + "more\r\n");
  EXPECT_EQ(box.names(), (std::set<string>{"list.txt", "new.txt"})) << "no temporary file left";

  EXPECT_FALSE(SaveTextFile("", "x", true));
  EXPECT_FALSE(SaveTextFile("", "x", false));
  EXPECT_FALSE(SaveTextFile(box.path("no/such/list.txt"), "x", true));
  // A directory given as the path fails for appending as it does for replacing.
  EXPECT_FALSE(SaveTextFile(box.dir(), "x", false));
}

// The save runs in a child whose files may not grow past 1000 bytes, as on a
// full disk: the save reports failure and the old list stays whole.
TEST(SaveTextFile, FailedReplacementKeepsTheOldList) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  const string old = NumberedBlockList(10);
  box.write("Vellumo-ipblock.txt", old);
  auto saveOnFullDisk = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    // The old list of 10 lines at about 50 bytes each stays under 1000 bytes, while the 1000-line
    // list written in its place cannot fit.
    rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _Exit ends the death-test child at once with the exit code, without running gtest or static
    // destructors. Exit code 0 means the save reported failure.
    std::_Exit(SaveTextFile(path, NumberedBlockList(1000), true) ? 1 : 0);
  };
  EXPECT_EXIT(saveOnFullDisk(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(box.read("Vellumo-ipblock.txt"), old);
  // The failed save must have removed its temporary file.
  EXPECT_EQ(box.names(), (std::set<string>{"Vellumo-ipblock.txt"}));
}

// An administrator saves the block list again and again while a request
// checks a client named on its last line: the request must find it every
// time, never a list cut short by a save in progress.
TEST(SaveTextFile, ReaderNeverSeesAHalfWrittenList) {
  ScratchDir box;
  const string path = box.path("Vellumo-ipblock.txt");
  // The two versions differ in length and both end with a line for the checked address, so the
  // reader would miss it in a partly written file or in a shorter version laid over a longer one.
  const string versions[] = {NumberedBlockList(20000) + "10.1.2.3\r\n",
                             NumberedBlockList(15000) + "10.1.2.3 ; again\r\n"};
  box.write("Vellumo-ipblock.txt", versions[0]);
  std::atomic<bool> done{false};
  std::thread administrator([&] {
    // Save results are ignored; the test checks only what the reader sees.
    for (int i = 0; i < 40; ++i) SaveTextFile(path, versions[i % 2], true);
    done = true;
  });
  int checks = 0;
  int misses = 0;
  // The reader keeps checking until all 40 saves are done, so its checks overlap with the saves.
  while (!done) {
    ++checks;
    if (!IsListed("10.1.2.3", path, true, nullptr).listed) ++misses;
  }
  administrator.join();
  // At least one check must have run, or the test would pass without testing anything.
  EXPECT_GT(checks, 0);
  EXPECT_EQ(misses, 0) << "of " << checks << " checks";
}

}  // namespace
}  // namespace vellumo
