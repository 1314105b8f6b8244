#pragma once
// The two list files that hold the books' spam defences, shared by every book
// whose settings name the same paths:
// - the block list ("Vellumo-ipblock.txt" by default): address patterns and
//   environment conditions that may not use a book at all; the program itself
//   adds offenders to it;
// - the keyword list ("Vellumo-keywords.txt" by default): words and phrases a
//   message may not contain.
//
// Both are plain 8-bit text, one entry per line, edited by hand or through
// the administration editors. No check reads a list into memory whole: each
// streams the file from its start through fgetstr (256 characters a line, a
// tab as one space, carriage returns dropped, the rest of a longer line
// thrown away) and stops at the first line that answers it. (Only a ban
// that removes ended bans from the block list reads it whole, to write it
// anew.) The block list, which every request checks, is read that way only
// when its index is made anew (access/block_index.h). A list that is
// missing or cannot be read lists nobody and holds no keyword.
//
// A line that runs on without an end for hundreds of kilobytes (a list saved
// with lone CRs for line ends) is skipped whole, and the readers carry on
// with the lines after it; their answer then says that the list is damaged,
// so the request can put that on record and go on.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cgi/cgi_request.h"
#include "support/time_format.h"

namespace vellumo {

// The keyword list a book with its spam filter on starts with, line ends and
// all, written byte for byte when no keyword file exists yet.
constexpr std::string_view kDefaultKeywordList =
    "cialis\r\nhydrocodone\r\nprozac\r\nphentermine\r\nviagra\r\nvidocin\r\nvicodin\r\n";

// The entry of one block-list line as fgetstr read it, or nothing for an
// empty line or a comment. Text from the first '#' on is a comment, even
// after a ';' (which then stays in the entry); without a '#', text from the
// first ';' on is.
std::optional<std::string_view> BlockListEntry(std::string_view line);

// Whether one block-list entry lists the request: the entry covers the
// address (MatchBlockEntry with the wildcard flag), or, with the environment
// flag on, the entry is name=value and the request's variable of that name
// exists and equals the value without regard to letter case.
bool EntryListsRequest(std::string_view entry, std::string_view address, bool wildcard,
                       bool environment);

// A request as the block list is checked against it: its client's address,
// `WildcardIPBlock`, and the request's variables when `IPBlockEnv` is on
// (nullptr otherwise).
struct RequestToList {
  std::string_view address;
  bool wildcard = true;
  const EnvironmentList* environment = nullptr;
};

// Whether the block-list line (as fgetstr read it) lists the request.
bool ListsRequest(std::string_view line, const RequestToList& request);

// The program's own bans. AppendBlockedAddress writes lines such as
//   10.1.2.3 ; Blocked on 05/06/2011 at 14:03:09 by Vellumo for keyword "viagra"
// whose start is the one that earlier versions wrote and administrators
// know. "by Vellumo" marks the program's own ban, and only such a line
// expires: `BanDays` days after its date it lists nobody any more, and the
// next ban that the program writes removes it from the file. Lines the
// administrator wrote, and lines of the older form without the marker, never
// expire.

// What decides whether the program's bans have ended: the current time and
// `BanDays`. With a BanDays of 0 (the default here) no ban ever ends.
struct BanClock {
  TimeValue now = 0;
  int banDays = 0;
};

// When the program's ban on the line (as fgetstr read it) began: its date
// and time. Nothing for every other line, and for a line of 256 characters
// or more (the program's own are shorter).
std::optional<TimeValue> ProgramBanStart(std::string_view line);

// When the program's ban on the line ends: its start plus banDays days.
// Nothing for every other line, and for every line while banDays is 0.
std::optional<TimeValue> ProgramBanEnd(std::string_view line, int banDays);

struct BlockListAnswer {
  bool listed = false;
  bool damaged = false;  // a runaway line was skipped on the way
  // When the listing rests on the program's bans alone: when the last of
  // them ends. Nothing when a line that never expires lists the request.
  std::optional<TimeValue> banEnds;
};

// The lines that list a request, gathered into one answer: a line that
// never expires (not the program's ban, or any ban while BanDays is 0)
// lists for good; the program's bans list until the last of them ends, and
// those that have ended by the clock's time list nobody.
class BlockListTally {
 public:
  explicit BlockListTally(const BanClock& clock) : clock_(clock) {}
  // Counts a line that lists the request by when its ban began (nothing: a
  // line that is no ban of the program's). True once a line that never
  // expires was counted: no later line changes the answer.
  bool Count(std::optional<TimeValue> bannedAt);
  BlockListAnswer Answer(bool damaged) const;

 private:
  BanClock clock_;
  bool lasting_ = false;
  std::optional<TimeValue> banEnds_;
};

// Hands each line of a list, as the list's readers take it (see above), to
// visit until visit answers true. Returns whether a runaway line was
// skipped on the way; a missing or unreadable list has no lines.
bool ForEachListLine(const std::string& path, const std::function<bool(std::string_view)>& visit);

// Whether some line of the block list lists the request. The wildcard flag
// is `WildcardIPBlock`; with `IPBlockEnv` on, environment holds the
// request's variables, which the list's conditions ("NAME=value") are
// checked against (nullptr: conditions list nobody). The program's bans that
// have ended by the clock's time list nobody. The answer comes from the
// list's index (access/block_index.h), brought up to date first when the
// list has changed; from the list itself, line by line, when no index can
// be read or made.
BlockListAnswer IsListed(std::string_view address, const std::string& blockListPath,
                         bool wildcard, const EnvironmentList* environment,
                         const BanClock& clock = BanClock());

// Why the program bans a client, for the comment of the line: what kind of
// thing it sent ("keyword", "HTML tag") and what exactly.
struct BanReason {
  std::string_view kind;
  std::string_view found;
};

// The line a ban adds, CR LF included: the address, the date and time of
// now, the marker of the program's own bans and the reason, the text found
// cut so that the line stays within 255 characters before its line end.
// A '#' or a control character in that text is written as '?': a '#' would
// make the rest of the line, the address included, a comment.
std::string BlockedAddressLine(std::string_view bannedAddress, const BanReason& reason,
                               TimeValue now);

// Adds the ban's line (BlockedAddressLine) to the block list. The local
// machine (127.0.0.1, ::1, ::ffff:127.0.0.1) is never blocked: nothing is
// written and the result is true. The address goes on the list as
// BannedAddressText writes it: an IPv6 client with its /64. When the list
// holds program bans that have ended, the list is rewritten without them
// and with the new line, replacing the file in one rename while appends and
// other rewrites wait; otherwise the line is appended in one write. An
// empty address, or a list that cannot be written, gives false.
bool AppendBlockedAddress(const std::string& blockListPath, std::string_view address,
                          const BanReason& reason, const BanClock& clock);

// The list's bytes without the lines of the program's bans that have ended
// by the clock's time; every other byte stays as it was.
std::string WithoutEndedBans(std::string_view list, const BanClock& clock);

// The keyword of one keyword-list line as fgetstr read it, or nothing for an
// empty line or a comment.
std::optional<std::string_view> KeywordOfLine(std::string_view line);

struct KeywordAnswer {
  std::optional<std::string> keyword;
  bool damaged = false;  // a runaway line was skipped on the way
};

// Whether the keyword (as KeywordOfLine gives it) occurs in the text as a
// whole word or phrase, without regard to the case of ASCII letters. A
// letter or digit right before the keyword's start or right after its end
// makes the place part of a longer word, and so no match. Letters include
// the 8-bit letters of windows-1252, the pages' character set. A side of the
// keyword that is no letter or digit itself (" spam ", "$$$") needs no such
// boundary. A '*' at the keyword's start or end lets that side match inside
// a word ("viagra*" matches "viagras", "*cialis*" "specialists"); it is no
// part of the text searched. A keyword of nothing but '*' is taken as it is.
bool ContainsKeyword(std::string_view text, std::string_view keyword);

// The first keyword of the list, in file order, that the text contains (see
// ContainsKeyword), as its line gives it; nothing when none does.
KeywordAnswer FindKeyword(const std::string& keywordPath, std::string_view text);

// The longest line that a list posted from an editor may hold, in bytes
// without its line end. The readers use a line's first 256 characters; a
// longer line is no entry but pasted junk, or a list whose line ends went
// missing.
constexpr std::size_t kMaxEditedListLine = 4096;

struct ListTextCheck {
  bool accepted = false;
  std::string text;     // what to save, when accepted
  std::string message;  // why not, when refused
};

// Vets a list posted from an editor before it replaces the file. A CR that
// no LF follows becomes CR LF: a list with such line ends is what the
// administrator meant, and the readers, which drop CRs, would take it for
// one endless line. A text that then still holds a line longer than
// kMaxEditedListLine is refused, and the message names the first such line.
ListTextCheck CheckListText(std::string_view posted);

// Writes exactly the bytes to the file: replacing its content when replace
// is set, else adding them at its end (the file is created when missing).
// False for an empty path or a file that cannot be written.
bool SaveTextFile(const std::string& path, std::string_view data, bool replace);

}  // namespace vellumo
