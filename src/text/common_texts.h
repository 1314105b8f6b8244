#pragma once
// Texts that several pages, the mail alert and the feed print, marked for
// the catalogs in one place so that each is translated once, the same
// everywhere. Each is printed through its language: Tr(language, text) or
// CountIn(language, text, count).
#include <string_view>

#include "text/translation.h"

namespace vellumo {

// TRANSLATORS: the number of entries of a book or a list; "1 entry" is the
// form of the count 1 only, so a form that also serves 21 or 0 needs %i.
constexpr CountedText kEntryCount = NN_("1 entry", "%i entries");

// What a visitor reads once an entry is taken.
constexpr std::string_view kThanksForSigning = N_("Thank you for signing the guestbook");

// What a visitor reads while the administrator has locked the book.
constexpr std::string_view kGuestbookOffline = N_("The guestbook is temporarily offline");

}  // namespace vellumo
