#pragma once
// The administrator's pages: the administration page (one record at a time
// with the record menu), the setup form over a book's settings, the editor of
// a list file, and the page that asks before a deletion or a new book. Each
// takes the values it shows as one plain struct and returns the exit status
// the run ends with.
#include <optional>
#include <string>
#include <string_view>

#include "store/book_store.h"

namespace vellumo {

struct AdminPageValues {
  std::optional<NumberedRecord> record;  // the record at the position, when the book has it
  std::string title;
  int tableWidth = 600;
  int position = 1;  // the record shown
  int recordCount = 0;
  bool allowLinks = true;
  bool allowHTML = false;
  bool locked = false;  // as it stands after the request's own lock, unlock or deletion
  bool rawCgi = false;
  std::string scriptName;
  std::string bookName;
  std::string cssHref;
  std::string website;
  std::string lockToken;  // the form token of the Lock and Unlock buttons
  std::string notice;     // what the administrator's last change did, in one line; may be empty
};

// The administration page. A position past the count ends the page after
// the in-page message "Error: Record %i doesn't exist".
void ShowAdminPage(const AdminPageValues& page);

// The record menu: newest and newer record, Delete (when extra is "&admin"),
// older and oldest record, then the Guestbook and Home links, the Lock
// button (or Unlock, for a locked book) and the Setup link. extra ends every
// record link.
void PrintRecordMenu(const AdminPageValues& page, std::string_view extra);

struct SetupPageValues {
  std::string title;
  std::string scriptName;
  std::string cssHref;
  std::string bookName;
  std::string website;
  std::string adminFilter;
  std::string setupFilter;
  std::string host;
  bool showFrame = true;
  bool blockHotmail = false;
  bool allowLinks = true;
  bool allowHTML = false;
  int tableWidth = 600;
  int smtpAlertLevel = 0;
  int recordsPerPage = 10;
  bool spamFilter = true;
  bool allowNewBooks = false;
  bool showAdminLink = false;
  bool showAddresses = false;
  bool rawCgi = false;
  std::string token;  // the form token of the setup form
};

// The setup form; returns 0.
int ShowSetupPage(const SetupPageValues& page);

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
  bool rawCgi = false;
  std::string token;  // the form token of the editor's form
};

// The editor of one list file; returns 0.
int ShowEditorPage(const EditorPageValues& page);

struct ConfirmPageValues {
  std::string message;  // completes "Click to confirm "
  std::string scriptName;
  std::string queryString;  // the request's raw query, repeated with "&confirm=yes"
  std::string cssHref;
  std::string token;  // the form token of the action confirmed
};

// The confirmation form, without header lines (the caller prints them);
// returns 0.
int ShowConfirmPage(const ConfirmPageValues& page);

}  // namespace vellumo
