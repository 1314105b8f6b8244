#pragma once
// The administrator's pages: the administration page (one record at a time
// with the record menu), the setup form over a book's settings, the editor of
// a list file, and the page that asks before a deletion or a new book. Each
// takes the values it shows as one plain struct and returns the exit status
// the run ends with.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/answer_headers.h"
#include "settings/setting_table.h"
#include "store/book_store.h"
#include "support/refused_posts.h"
#include "text/output.h"
#include "text/translation.h"

namespace vellumo {

// The administration page's list of entries: a page of them, newest first,
// or the entries a search found.
struct EntryListValues {
  std::vector<NumberedRecord> records;  // the entries shown, newest first
  std::string search;                   // the search text; empty: no search
  int newerStart = 0;                   // the list's newer page starts here; 0: none
  int olderStart = 0;                   // the list's older page starts here; 0: none
  int found = -1;                       // with a search: how many entries it found
  std::string deleteToken;              // the token of the form that deletes the ticked ones
};

struct AdminPageValues {
  std::optional<NumberedRecord> record;  // the record at the position, when the book has it
  std::string title;
  int tableWidth = 600;
  int position = 1;  // the record shown
  int recordCount = 0;
  bool allowLinks = true;
  bool allowHTML = false;
  bool locked = false;  // as it stands after the request's own lock, unlock or deletion
  AnswerHeaders headers;  // what the page's header lines depend on
  std::string scriptName;
  std::string bookName;
  std::string cssHref;
  std::string website;
  std::string lockToken;  // the form token of the Lock and Unlock buttons
  std::string exportToken;  // the form token of the download buttons
  std::string eraseToken;   // the form token of the erasure form
  std::string notice;     // what the administrator's last change did, in one line; may be empty
  // How many entries wait for approval; below 0 (a book that does not
  // moderate and holds none) the menu does not name them.
  int heldCount = -1;
  EntryListValues list;   // the list of entries below the record
  // The posts the book refused lately, from its log; nothing shows no line.
  std::optional<RefusedPosts> refusedPosts;
  // Settings of the installation that want the administrator's hand, a line
  // each (plain text).
  std::vector<std::string> warnings;
};

// The notice after the administrator locked the book. The page's banner of
// a locked book says the same, so the page shows the banner alone.
inline constexpr std::string_view kLockedDoneNotice = "Book locked: visitors see that it is offline";

// The administration page. A position past the count ends the page after
// the in-page message "Error: Record %i doesn't exist".
void ShowAdminPage(Output& out, const AdminPageValues& page);

// The record menu: newest and newer record, Delete (when extra is "&admin"),
// older and oldest record, then the Guestbook and Home links, the Lock
// button (or Unlock, for a locked book) and the Setup link. extra ends every
// record link.
void PrintRecordMenu(Output& out, const AdminPageValues& page, std::string_view extra);

struct SetupPageValues {
  std::string title;
  std::string scriptName;
  std::string cssHref;
  std::string bookName;
  std::string website;
  LoadedSettings settings;  // the book's settings as the form shows them
  Language language;        // the language of the form's labels, hints and choices
  AnswerHeaders headers;  // what the page's header lines depend on
  std::string token;  // the form token of the setup form
  // Why the form last sent was not saved, one line a field; empty when it
  // was not sent.
  std::vector<std::string> problems;
};

// The setup form; returns 0.
int ShowSetupPage(Output& out, const SetupPageValues& page);

struct EditorPageValues {
  std::string title;
  std::string scriptName;
  std::string cssHref;
  std::string bookName;
  int tableWidth = 600;
  std::string website;
  std::string listText;    // the list file's bytes; empty for a missing file
  std::string heading;     // "Edit IP Blockfile" or "Edit SPAM Keywords"
  std::string actionWord;  // "blockfilter" or "keywords"
  AnswerHeaders headers;  // what the page's header lines depend on
  std::string token;  // the form token of the editor's form
};

// The editor of one list file; returns 0.
int ShowEditorPage(Output& out, const EditorPageValues& page);

struct ConfirmPageValues {
  std::string message;  // completes "Click to confirm "
  std::string scriptName;
  std::string queryString;  // the request's raw query, repeated with "&confirm=yes"
  std::string cssHref;
  std::string token;  // the form token of the action confirmed
  std::string cancelHref;  // the page that Cancel leads back to
  // Fields the form sends back as they are (the entries a deletion of
  // several names).
  std::vector<std::pair<std::string, std::string>> hiddenFields;
};

// The confirmation form, without header lines (the caller prints them);
// returns 0.
int ShowConfirmPage(Output& out, const ConfirmPageValues& page);

// The one-line notice of the change that the word (`done`) names; empty for
// no word or an unknown one.
std::string_view DoneNoticeOf(std::optional<std::string_view> word);

// What a confirmation page says of an entry: its date, its writer and how
// its message begins.
std::string EntryShown(const EntryRecord& record);

}  // namespace vellumo
