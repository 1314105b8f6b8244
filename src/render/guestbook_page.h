#pragma once
// The guestbook page: the book's entry form, one page of entries newest
// first between two navigation menus, and the footer.
#include <string>
#include <vector>

#include "store/book_store.h"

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
  bool rawCgi = false;
  std::string scriptName;
  std::string bookName;
  std::string cssHref;
  std::string website;
  std::string helpIndex;  // empty: no Help link
  std::string signatureKey;  // the SignatureKey setting in force
};

// Prints the whole response.
void ShowGuestbookPage(const GuestbookPageValues& page);

}  // namespace vellumo
