#pragma once
// The guestbook page: the book's entry form, one page of entries newest
// first between two navigation menus, and the footer.
#include <string>

namespace vellumo {

// What the page shows, in the order the viewing step hands it over.
struct GuestbookPageValues {
  std::string dataPath;
  std::string title;
  bool showFrame = true;
  int tableWidth = 600;
  int position = 1;  // the newest record on the page
  int recordsPerPage = 10;
  int recordCount = 0;
  bool allowLinks = true;
  bool allowHTML = false;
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

// Prints the whole response. Returns the exit status to end with: 0, or 1
// when the data file could not be opened while the entries were drawn.
int ShowGuestbookPage(const GuestbookPageValues& page);

}  // namespace vellumo
