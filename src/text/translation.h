#pragma once
// The languages the program speaks, and its texts in them.
//
// The texts are written in English in the code, each inside the call that
// looks it up (Tr, TrC, TrN) or, in a constant table, inside a marker (N_,
// NC_, NN_) that only returns it; scripts/update-pot.sh finds them all with
// xgettext and gathers them in po/vellumo.pot, from which translators make
// po/<language>.po. Every other language reads its catalog compiled into
// the program (text/embedded_catalogs.h); a text its catalog lacks prints in
// English.
//
// The language is a value passed down with the other settings of a request,
// never a state of the process: a FastCGI worker answers books in different
// languages one after another. A lookup returns a view of either the text
// given or the catalog's bytes, which live as long as the program; it
// allocates nothing.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/catalog.h"

namespace vellumo {

// Marks a text of a constant table for the catalogs. The lookup happens
// where the text is printed: Tr for N_, TrC with the same context for NC_.
constexpr std::string_view N_(std::string_view text) { return text; }
constexpr std::string_view NC_(std::string_view /*context*/, std::string_view text) { return text; }

// A counted text of a constant table ("1 entry", "%i entries"), marked for
// the catalogs by NN_ and looked up by TrN or CountIn.
struct CountedText {
  std::string_view one;
  std::string_view many;
};
constexpr CountedText NN_(std::string_view one, std::string_view many) { return {one, many}; }

// Which plural form a count takes. Each catalog's Plural-Forms header states
// the same rule in C for the translators' tools; a test holds the two
// together.
enum class PluralRule : unsigned char {
  kOneOrOther,        // English, German, Spanish: 1 | everything else
  kUpToOneOrOther,    // French: 0 and 1 | everything else
  kEastSlavic,        // Russian: 1, 21, 31... | 2-4, 22-24... | everything else
  kOneForm,           // Chinese, Japanese: one form for every count
  kArabic,            // 0 | 1 | 2 | 3-10, 103-110... | 11-99, 111-199... | 100-102, 200-202...
};
std::size_t PluralFormCount(PluralRule rule);
std::size_t PluralIndex(PluralRule rule, unsigned long long count);

// How the format letter S follows a day's number.
enum class DayOrdinal : unsigned char {
  kEnglish,  // 1st, 2nd, 3rd, 4th
  kFrench,   // 1er, then nothing: 2, 3
  kNone,
};

// A language the program ships. `code` is the value of the Language setting
// that picks it (any case, '_' for '-'), `aliases` are other values that do;
// `catalog` names its po/<catalog>.po (empty for English, the texts' own
// language); `htmlLang` and `direction` go into the pages' lang and dir
// attributes; `nativeName` is what a list of languages shows.
struct LanguageRow {
  std::string_view code;
  std::string_view catalog;
  std::string_view htmlLang;
  std::string_view direction;
  std::string_view nativeName;
  PluralRule plural;
  DayOrdinal dayOrdinal;
  std::array<std::string_view, 3> aliases;
};

// English comes first: it is the language of every value not found here.
constexpr std::array<LanguageRow, 8> kLanguages = {{
    {"en", "", "en", "ltr", "English", PluralRule::kOneOrOther, DayOrdinal::kEnglish, {}},
    {"de", "de", "de", "ltr", "Deutsch", PluralRule::kOneOrOther, DayOrdinal::kNone, {}},
    {"fr", "fr", "fr", "ltr", "Français", PluralRule::kUpToOneOrOther, DayOrdinal::kFrench, {}},
    {"es", "es", "es", "ltr", "Español", PluralRule::kOneOrOther, DayOrdinal::kNone, {}},
    {"ru", "ru", "ru", "ltr", "Русский", PluralRule::kEastSlavic, DayOrdinal::kNone, {}},
    {"zh-Hans", "zh_Hans", "zh-Hans", "ltr", "简体中文", PluralRule::kOneForm, DayOrdinal::kNone,
     {"zh", "zh-CN", "zh-SG"}},
    {"ja", "ja", "ja", "ltr", "日本語", PluralRule::kOneForm, DayOrdinal::kNone, {}},
    {"ar", "ar", "ar", "rtl", "العربية", PluralRule::kArabic, DayOrdinal::kNone, {}},
}};

// A language with its catalog opened, as a request passes it down. The
// default is English.
struct Language {
  const LanguageRow* row = &kLanguages.front();
  Catalog catalog;
};

// The language a value of the Language setting picks: a row's code or alias,
// without regard to case and with '_' read as '-'; failing that, the value
// without its last subtags ("de-AT" is German, "zh-Hans-CN" Simplified
// Chinese), matched against the codes only, so that "zh-TW" (Traditional
// Chinese, which no catalog holds) is not taken for Simplified. Everything
// else is English.
Language LanguageFromSetting(std::string_view value);

// The text in the language, or the text itself when the catalog lacks it.
std::string_view Tr(const Language& language, std::string_view text);
// The same for a text that has a context: the same English words that
// another language may word differently by where they stand ("May" as a
// month's name and as its short name).
std::string_view TrC(const Language& language, std::string_view context, std::string_view text);
// The form of a counted text that the count takes in the language ("1
// entry", "%i entries"), to be filled in with Format. A count below zero
// takes a form that prints the number.
std::string_view TrN(const Language& language, std::string_view one, std::string_view many, long long count);
std::string_view TrN(const Language& language, const CountedText& text, long long count);
// The count in the form of the counted text that it takes: "1 entry",
// "21 запись".
std::string CountIn(const Language& language, const CountedText& text, long long count);

}  // namespace vellumo
