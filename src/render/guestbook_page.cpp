#include "render/guestbook_page.h"

#include "render/page.h"

namespace vellumo {

// Stands in until the page itself is written: says so plainly.
int ShowGuestbookPage(const GuestbookPageValues& page) {
  PrintErrorPage("Error: The guestbook page cannot be shown yet", page.cssHref, page.rawCgi, 200,
                 true);
  return 0;
}

}  // namespace vellumo
