#include "text/translation.h"

#include "text/embedded_catalogs.h"
#include "text/format.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The plural rules as gettext's manual gives them for each language, in C
// on the catalogs' Plural-Forms lines and here as functions of the count.
struct PluralRuleFacts {
  PluralRule rule;
  std::size_t forms;
  std::size_t (*index)(unsigned long long n);
};

constexpr std::array<PluralRuleFacts, 5> kPluralRules = {{
    {PluralRule::kOneOrOther, 2, [](unsigned long long n) -> std::size_t { return n == 1 ? 0 : 1; }},
    {PluralRule::kUpToOneOrOther, 2, [](unsigned long long n) -> std::size_t { return n > 1 ? 1 : 0; }},
    {PluralRule::kEastSlavic, 3,
     [](unsigned long long n) -> std::size_t {
       if (n % 10 == 1 && n % 100 != 11) return 0;
       if (n % 10 >= 2 && n % 10 <= 4 && (n % 100 < 10 || n % 100 >= 20)) return 1;
       return 2;
     }},
    {PluralRule::kOneForm, 1, [](unsigned long long) -> std::size_t { return 0; }},
    {PluralRule::kArabic, 6,
     [](unsigned long long n) -> std::size_t {
       if (n <= 2) return static_cast<std::size_t>(n);
       if (n % 100 >= 3 && n % 100 <= 10) return 3;
       if (n % 100 >= 11) return 4;
       return 5;
     }},
}};

const PluralRuleFacts& FactsOf(PluralRule rule) {
  for (const PluralRuleFacts& facts : kPluralRules) {
    if (facts.rule == rule) return facts;
  }
  return kPluralRules.front();
}

// Language tags compare without regard to case, and '_' (as in locale names
// such as zh_CN) stands for '-'.
char TagChar(char c) { return c == '_' ? '-' : ToLowerAscii(c); }

bool SameTag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (TagChar(a[i]) != TagChar(b[i])) return false;
  }
  return true;
}

const LanguageRow* RowNamed(std::string_view value, bool withAliases) {
  for (const LanguageRow& row : kLanguages) {
    if (SameTag(row.code, value)) return &row;
    if (!withAliases) continue;
    for (const std::string_view alias : row.aliases) {
      if (!alias.empty() && SameTag(alias, value)) return &row;
    }
  }
  return nullptr;
}

const LanguageRow& RowFor(std::string_view value) {
  if (const LanguageRow* row = RowNamed(value, true)) return *row;
  for (std::size_t cut = value.find_last_of("-_"); cut != std::string_view::npos && cut > 0;
       cut = value.find_last_of("-_")) {
    value = value.substr(0, cut);
    if (const LanguageRow* row = RowNamed(value, false)) return *row;
  }
  return kLanguages.front();
}

}  // namespace

std::size_t PluralFormCount(PluralRule rule) { return FactsOf(rule).forms; }

std::size_t PluralIndex(PluralRule rule, unsigned long long count) { return FactsOf(rule).index(count); }

Language LanguageFromSetting(std::string_view value) {
  Language language;
  language.row = &RowFor(value);
  if (!language.row->catalog.empty()) {
    language.catalog = OpenEmbeddedCatalog(language.row->catalog);
  }
  return language;
}

std::string_view Tr(const Language& language, std::string_view text) { return TrC(language, {}, text); }

// An empty translation (an empty first form of a plural entry) prints in
// English too.
std::string_view TrC(const Language& language, std::string_view context, std::string_view text) {
  const std::optional<std::string_view> found = FindSingularTranslation(language.catalog, context, text);
  return found && !found->empty() ? *found : text;
}

// A form the catalog lacks (a .po with fewer forms than its language's rule)
// falls back to English as a missing text does. A count below zero is read
// as gettext reads it, as a huge unsigned number: so it takes a form that
// prints the number, never one written for a single count ("1 entry").
std::string_view TrN(const Language& language, std::string_view one, std::string_view many, long long count) {
  const auto n = static_cast<unsigned long long>(count);
  if (const std::optional<std::string_view> forms = FindTranslation(language.catalog, {}, one)) {
    const std::optional<std::string_view> form = PluralForm(*forms, PluralIndex(language.row->plural, n));
    if (form && !form->empty()) return *form;
  }
  return n == 1 ? one : many;
}

std::string_view TrN(const Language& language, const CountedText& text, long long count) {
  return TrN(language, text.one, text.many, count);
}

std::string CountIn(const Language& language, const CountedText& text, long long count) {
  return Format(TrN(language, text, count), count);
}

}  // namespace vellumo
