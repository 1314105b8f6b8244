#pragma once
// The guestbook page: the book's entry form, one page of entries newest
// first between two navigation menus, and the footer.
#include <string>
#include <string_view>
#include <vector>

#include "render/answer_headers.h"
#include "store/book_store.h"
#include "text/output.h"

namespace vellumo {

// What the page shows, in the order the viewing step hands it over.
struct GuestbookPageValues {
  std::vector<NumberedRecord> records;  // the page's records, newest first
  std::string title;
  bool showFrame = true;
  int tableWidth = 600;
  int position = 1;  // the newest record on the page
  int recordsPerPage = 10;
  int recordCount = 0;
  bool allowLinks = true;
  bool allowHTML = false;
  bool showAddresses = false;  // the signers' addresses, as on the administration page
  bool securePost = false;  // sign the form's action with the day's signature
  bool showAdminLink = false;
  AnswerHeaders headers;  // what the page's header lines depend on
  std::string scriptName;
  std::string bookName;
  std::string cssHref;
  std::string website;
  std::string helpIndex;  // empty: no Help link
  std::string signatureKey;  // the SignatureKey setting in force
  std::string token;   // the form token of the entry form
  std::string notice;  // one line above the form (a thank-you after a post); may be empty
};

// Prints the whole response.
void ShowGuestbookPage(Output& out, const GuestbookPageValues& page);

// The entry form as the guestbook page and a refused post's page show it.
struct EntryFormValues {
  std::string scriptName;
  std::string bookName;
  std::string signature;  // the day's post signature when posts must be signed; else empty
  std::string token;      // the form token, issued when the form was made
  int tableWidth = 600;
  bool allowLinks = true;
  bool allowHTML = false;
  // What the visitor wrote, given back by a refusal so that nothing typed
  // is lost; empty on the guestbook page.
  std::string name;
  std::string email;
  std::string message;
};

// The name of the form's hidden trap field. People never see it; scripts
// that fill in every field they find fill it too.
constexpr std::string_view kHoneypotField = "homepage";

// The whole form: its opening tag, its hidden fields (the token and the
// trap field) and its table of labelled fields.
void PrintEntryForm(Output& out, const EntryFormValues& form);

// A refused post's page goes on after the error message with the form
// filled in again, and ends.
void PrintEntryFormAgain(Output& out, const EntryFormValues& form);

}  // namespace vellumo
