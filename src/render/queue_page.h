#pragma once
// The pages of moderation: the list of held entries, where the
// administrator approves or rejects them; the page a decision link from a
// mail opens, which asks before it decides; the setup rows of moderation,
// and the menu's link to the list. Each takes the values it shows as one
// plain struct.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/admin_pages.h"
#include "render/answer_headers.h"
#include "store/records.h"
#include "text/output.h"

namespace vellumo {

struct QueuePageValues {
  std::string title;
  std::string scriptName;
  std::string bookName;
  std::string cssHref;
  AnswerHeaders headers;  // what the page's header lines depend on
  std::string moderation;  // the book's Moderation word
  int heldDays = 30;
  std::vector<EntryRecord> records;  // the entries shown, newest first
  int heldCount = 0;                 // every held entry, shown or not
  std::string notice;                // what the last decision did; may be empty
  std::string token;                 // the form token of the decisions ("moderate")
};

// The list of held entries, newest first: each with a check box and the
// buttons that approve it, reject it, reject it and block its address, or
// delete every entry from its address; and the buttons that approve or
// reject the ticked ones. Every button posts the one signed form. Returns 0.
int ShowQueuePage(Output& out, const QueuePageValues& page);

struct DecisionPageValues {
  std::string title;
  std::string scriptName;
  std::string cssHref;
  AnswerHeaders headers;  // what the page's header lines depend on
  int tableWidth = 600;
  std::string query;     // the link's own query, which the button posts back to
  std::string token;     // the form token of the button's form ("decide")
  std::string decision;  // "approve" or "reject"
  std::string message;   // what the page says, an HTML fragment
  // The entry, shown with the button when the link can still decide it.
  std::optional<EntryRecord> entry;
  std::string notice;
};

// The page of a decision link: what the link would do, the entry as the
// book would show it (its links as text), and the one button that does it;
// or, for a link that can do nothing more, why. Returns 0.
int ShowDecisionPage(Output& out, const DecisionPageValues& page);

// The administration menu's link to the held entries, with their number.
void PrintHeldEntriesLink(Output& out, std::string_view scriptName, std::string_view bookName, int heldCount);

// A message as the list shows it in full: its markup characters as
// character references, its line breaks as "<br>".
std::string MessageShownInFull(std::string_view message);

}  // namespace vellumo
