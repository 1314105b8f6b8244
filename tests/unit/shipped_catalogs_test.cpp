// The catalogs compiled into the program, entry by entry: what msgfmt and
// scripts/update-pot.sh --check leave unchecked. Every translation keeps
// the printf conversions of its original in their order (Format fills them
// in order, so "%s ... %i" translated as "%i ... %s" would print a name as a
// number), every plural entry has each form its language needs, and each
// catalog's Plural-Forms line states the rule the program applies.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/catalog.h"
#include "text/embedded_catalogs.h"
#include "text/translation.h"

namespace vellumo {
namespace {

// The conversions of a format as Format reads them ("%s", "%-80s", "%2.2i",
// "%%"), in order.
std::vector<std::string> Conversions(std::string_view format) {
  std::vector<std::string> found;
  // Each pass starts at a '%' and resumes searching just past the conversion it read, so "100%%"
  // yields a single "%%" rather than two conversions.
  for (std::size_t i = format.find('%'); i != std::string_view::npos; i = format.find('%', i)) {
    std::size_t end = i + 1;
    if (end < format.size() && format[end] == '%') {
      found.emplace_back("%%");
      i = end + 1;
      continue;
    }
    while (end < format.size() && std::string_view("-+0 #").find(format[end]) != std::string_view::npos) ++end;
    while (end < format.size() && (std::isdigit(static_cast<unsigned char>(format[end])) || format[end] == '.')) ++end;
    while (end < format.size() && std::string_view("lhz").find(format[end]) != std::string_view::npos) ++end;
    // A conversion runs from the '%' through its flags, width and precision digits or dots, and
    // length letters, plus one more character taken as its letter. For example, "%-80s" passes
    // '-', '8' and '0', stops at 's', and takes five characters. A '%' at the very end yields "%"
    // alone, because substr clamps.
    found.emplace_back(format.substr(i, end + 1 - i));
    i = end + 1;
  }
  return found;
}

// The conversions without the first integer one: what a form that serves a
// single count may leave out ("1 entry" for "%i entries").
std::vector<std::string> WithoutCount(std::vector<std::string> conversions) {
  // The vector arrives by value, so only this copy loses an element. Any conversion ending in i, d
  // or u counts, including "%lu".
  for (auto it = conversions.begin(); it != conversions.end(); ++it) {
    const char letter = it->back();
    if (letter == 'i' || letter == 'd' || letter == 'u') {
      // Stopping right after the erase removes only the first integer conversion, so {"%s", "%i",
      // "%i"} becomes {"%s", "%i"}. It also keeps the invalidated iterator from being advanced.
      conversions.erase(it);
      break;
    }
  }
  return conversions;
}

// The C expression of a Plural-Forms line, evaluated as gettext evaluates
// it (unsigned arithmetic on n), by recursive descent. Nothing when it does
// not parse or divides by zero.
class PluralExpression {
 public:
  // Only a view of the text is kept, so the text must outlive the object.
  PluralExpression(std::string_view text, unsigned long n) : text_(text), n_(n) {}

  // The whole text must be consumed, so "n 1" gives nothing. pos_ is never reset, so a second call
  // on the same object starts at the end and fails.
  std::optional<unsigned long> Evaluate() {
    std::optional<unsigned long> value = Conditional();
    Blank();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void Blank() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  // Blanks before a token are skipped, even when the token then fails to match.
  bool Take(std::string_view token) {
    Blank();
    if (text_.substr(pos_, token.size()) != token) return false;
    // "<" must not take the first character of "<=", nor "!" of "!=".
    if ((token == "<" || token == ">" || token == "!") && text_.substr(pos_ + 1, 1) == "=") return false;
    pos_ += token.size();
    return true;
  }

  // Both branches are parsed recursively, so "a ? b : c ? d : e" groups as "a ? b : (c ? d : e)".
  // Both branches are evaluated whatever the test gives, so a division by zero in the unchosen
  // branch still yields nothing.
  std::optional<unsigned long> Conditional() {
    const std::optional<unsigned long> test = Or();
    if (!test || !Take("?")) return test;
    const std::optional<unsigned long> yes = Conditional();
    if (!yes || !Take(":")) return std::nullopt;
    const std::optional<unsigned long> no = Conditional();
    if (!no) return std::nullopt;
    return *test ? yes : no;
  }
  // The precedence, lowest first, runs Or, And, Equality, Relation, Sum, Product, Unary. Each
  // binary level loops left to right and evaluates both operands without short-circuiting. Any
  // failed operand turns the whole result into nothing.
  std::optional<unsigned long> Or() {
    std::optional<unsigned long> left = And();
    while (left && Take("||")) {
      const std::optional<unsigned long> right = And();
      // As in C, the logical result is always 0 or 1.
      left = right ? std::optional<unsigned long>((*left || *right) ? 1 : 0) : std::nullopt;
    }
    return left;
  }
  std::optional<unsigned long> And() {
    std::optional<unsigned long> left = Equality();
    while (left && Take("&&")) {
      const std::optional<unsigned long> right = Equality();
      left = right ? std::optional<unsigned long>((*left && *right) ? 1 : 0) : std::nullopt;
    }
    return left;
  }
  std::optional<unsigned long> Equality() {
    std::optional<unsigned long> left = Relation();
    while (left) {
      const bool equal = Take("==");
      if (!equal && !Take("!=")) break;
      const std::optional<unsigned long> right = Relation();
      // For "!=", equal is false, so the comparison yields 1 exactly when the two values differ.
      left = right ? std::optional<unsigned long>((*left == *right) == equal ? 1 : 0) : std::nullopt;
    }
    return left;
  }
  std::optional<unsigned long> Relation() {
    std::optional<unsigned long> left = Sum();
    while (left) {
      std::string_view op;
      // "<=" and ">=" are tried before "<" and ">". Take also refuses a lone "<" or ">" when '='
      // follows it.
      for (const std::string_view candidate : {"<=", ">=", "<", ">"}) {
        if (Take(candidate)) {
          op = candidate;
          break;
        }
      }
      if (op.empty()) break;
      const std::optional<unsigned long> right = Sum();
      if (!right) return std::nullopt;
      const bool holds = op == "<=" ? *left <= *right : op == ">=" ? *left >= *right
                       : op == "<"  ? *left < *right  : *left > *right;
      left = holds ? 1 : 0;
    }
    return left;
  }
  std::optional<unsigned long> Sum() {
    std::optional<unsigned long> left = Product();
    while (left) {
      const bool plus = Take("+");
      if (!plus && !Take("-")) break;
      const std::optional<unsigned long> right = Product();
      // Unsigned subtraction wraps, so "0 - 1" gives the largest unsigned long rather than a
      // negative value.
      left = right ? std::optional<unsigned long>(plus ? *left + *right : *left - *right) : std::nullopt;
    }
    return left;
  }
  std::optional<unsigned long> Product() {
    std::optional<unsigned long> left = Unary();
    while (left) {
      char op = 0;
      for (const char candidate : {'*', '/', '%'}) {
        // Each candidate is handed to Take as a one-character view of the loop variable.
        if (Take(std::string_view(&candidate, 1))) op = candidate;
        if (op != 0) break;
      }
      if (op == 0) break;
      const std::optional<unsigned long> right = Unary();
      // Dividing or taking the remainder by zero yields nothing, which is why "n % 0" counts as
      // broken.
      if (!right || (op != '*' && *right == 0)) return std::nullopt;
      left = op == '*' ? *left * *right : op == '/' ? *left / *right : *left % *right;
    }
    return left;
  }
  std::optional<unsigned long> Unary() {
    if (Take("!")) {
      const std::optional<unsigned long> value = Unary();
      return value ? std::optional<unsigned long>(*value ? 0 : 1) : std::nullopt;
    }
    if (Take("(")) {
      const std::optional<unsigned long> value = Conditional();
      return value && Take(")") ? value : std::nullopt;
    }
    // Anything that is neither "n" nor a digit, such as "x", reads no digits and fails below.
    if (Take("n")) return n_;
    Blank();
    const std::size_t start = pos_;
    unsigned long number = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) {
      number = number * 10 + static_cast<unsigned long>(text_[pos_++] - '0');
    }
    if (pos_ == start) return std::nullopt;
    return number;
  }

  // text_ is the expression, n_ is the count substituted for every "n", and pos_ is the read
  // cursor shared by all the levels.
  std::string_view text_;
  unsigned long n_;
  std::size_t pos_ = 0;
};

struct PluralFormsLine {
  // forms holds the nplurals number. expression views the header line and stays valid only as long
  // as that line does.
  unsigned long forms = 0;
  std::string_view expression;
};

// "nplurals=3; plural=(n%10==1 ? 0 : ...);"
std::optional<PluralFormsLine> ParsePluralForms(std::string_view line) {
  const std::size_t count = line.find("nplurals=");
  // The search for "plural=" starts 9 characters past "nplurals=". Otherwise it would match inside
  // "nplurals=" itself, which contains "plural=".
  const std::size_t plural = line.find("plural=", count == std::string_view::npos ? 0 : count + 9);
  // The expression ends at the last ';' and excludes it, so "nplurals=2; plural=(n != 1);" gives
  // "(n != 1)". end < plural rejects a line whose only ';' comes before "plural=".
  const std::size_t end = line.rfind(';');
  if (count == std::string_view::npos || plural == std::string_view::npos || end == std::string_view::npos ||
      end < plural) {
    return std::nullopt;
  }
  PluralFormsLine parsed;
  // stoul reads the digits after "nplurals=" and stops at the ';'. It throws std::invalid_argument
  // if no digit is there.
  parsed.forms = std::stoul(std::string(line.substr(count + 9)));
  parsed.expression = line.substr(plural + 7, end - plural - 7);
  return parsed;
}

// Rows are searched in order by catalog name, and the first match is returned. A name with no row
// gives null.
const LanguageRow* RowWithCatalog(std::string_view name) {
  for (const LanguageRow& row : kLanguages) {
    if (row.catalog == name) return &row;
  }
  return nullptr;
}

TEST(PluralExpression, EvaluatesTheRulesOfGettextsManual) {
  struct Case {
    const char* expression;
    unsigned long n;
    unsigned long want;
  };
  // As a worked case, at n = 4 the last expression is !(0) + 6 - 2, which is 5. At 1003, n%100 is
  // 3, which falls in the range 3..10 and gives form 3.
  const Case cases[] = {
      {"0", 5, 0},
      {"(n != 1)", 1, 0},
      {"(n != 1)", 0, 1},
      {"n>1", 1, 0},
      {"n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2", 111, 2},
      {"n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2", 122, 1},
      {"n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5", 1003, 3},
      {"!(n <= 2) + 2 * 3 - n / 2", 4, 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PluralExpression(c.expression, c.n).Evaluate(), std::optional<unsigned long>(c.want))
        << c.expression << " at " << c.n;
  }
  // Each input fails for its own reason: no operand, a missing right side, an unclosed
  // parenthesis, trailing text, division by zero, and an unknown name.
  for (const char* broken : {"", "n ==", "(n", "n 1", "n % 0", "x"}) {
    EXPECT_EQ(PluralExpression(broken, 3).Evaluate(), std::nullopt) << broken;
  }
}

TEST(ShippedCatalogs, EachLanguageHasItsCatalogAndEachCatalogALanguage) {
  for (const LanguageRow& row : kLanguages) {
    // A row without a catalog has nothing embedded to open.
    if (row.catalog.empty()) continue;
    const Catalog catalog = OpenEmbeddedCatalog(row.catalog);
    // Besides the first entry, which the translation check skips, a catalog must hold at least one
    // more.
    EXPECT_GT(catalog.count, 1u) << row.code;
    // A missing Language header compares as "(none)" and fails. The header must name the catalog
    // exactly.
    EXPECT_EQ(CatalogHeader(catalog, "Language").value_or("(none)"), row.catalog) << row.code;
  }
  // In the other direction, each embedded catalog must have a row in kLanguages.
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    EXPECT_NE(RowWithCatalog(embedded.name), nullptr) << "po/" << embedded.name << ".po has no row in kLanguages";
  }
}

// n runs over the counts where the shipped rules change form (they repeat
// every hundred), and far beyond.
TEST(ShippedCatalogs, PluralFormsLineStatesTheRuleOfTheLanguage) {
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    const LanguageRow* row = RowWithCatalog(embedded.name);
    // Catalogs without a row are already reported by the test above.
    if (row == nullptr) continue;
    const std::optional<std::string_view> line = CatalogHeader(OpenEmbeddedCatalog(embedded.name), "Plural-Forms");
    ASSERT_TRUE(line) << embedded.name;
    const std::optional<PluralFormsLine> parsed = ParsePluralForms(*line);
    ASSERT_TRUE(parsed) << embedded.name << ": " << *line;
    EXPECT_EQ(parsed->forms, PluralFormCount(row->plural)) << embedded.name;
    for (unsigned long n = 0; n <= 1100; ++n) {
      const std::optional<unsigned long> form = PluralExpression(parsed->expression, n).Evaluate();
      ASSERT_TRUE(form) << embedded.name << ": " << parsed->expression;
      EXPECT_EQ(*form, PluralIndex(row->plural, n)) << embedded.name << " at n = " << n;
    }
    // A seven-digit count checks the stated rule far past the loop's range.
    EXPECT_EQ(PluralExpression(parsed->expression, 1000021).Evaluate(),
              std::optional<unsigned long>(PluralIndex(row->plural, 1000021)))
        << embedded.name;
  }
}

// Whether exactly one count takes the form (English "1 entry", Arabic's
// forms for 0, 1 and 2), so that it may print without the count.
bool FormOfOneCount(PluralRule rule, std::size_t form) {
  int counts = 0;
  // Only counts 0 through 1100 are checked. The English singular form is taken at n = 1 alone and
  // qualifies. The English plural form is taken by every other count and does not.
  for (unsigned long long n = 0; n <= 1100; ++n) counts += PluralIndex(rule, n) == form ? 1 : 0;
  return counts == 1;
}

TEST(ShippedCatalogs, TranslationsKeepTheConversionsAndEveryPluralForm) {
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    const LanguageRow* row = RowWithCatalog(embedded.name);
    if (row == nullptr) continue;
    const Catalog catalog = OpenEmbeddedCatalog(embedded.name);
    // Entry 0 is skipped.
    for (std::uint32_t i = 1; i < catalog.count; ++i) {
      const CatalogEntry entry = CatalogEntryAt(catalog, i);
      // Past the context, if any (npos + 1 is 0).
      const std::string_view original = entry.original.substr(entry.original.find('\x04') + 1);
      // A plural original holds its singular and plural texts separated by a NUL. Without one, the
      // translation must carry exactly the original's conversions.
      const std::size_t split = original.find('\0');
      const std::string where = std::string(embedded.name) + ": \"" + std::string(original.substr(0, split)) + "\"";
      if (split == std::string_view::npos) {
        EXPECT_EQ(Conversions(entry.translation), Conversions(original)) << where;
        continue;
      }
      // Every form is measured against the plural original's conversions.
      const std::vector<std::string> many = Conversions(original.substr(split + 1));
      for (std::size_t form = 0; form < PluralFormCount(row->plural); ++form) {
        const std::optional<std::string_view> text = PluralForm(entry.translation, form);
        // Each form the language needs must exist and hold text.
        ASSERT_TRUE(text && !text->empty()) << where << " lacks form " << form;
        const std::vector<std::string> found = Conversions(*text);
        const bool allowed =
            found == many || (FormOfOneCount(row->plural, form) && found == WithoutCount(many));
        EXPECT_TRUE(allowed) << where << ", form " << form << ": \"" << *text << "\"";
      }
      // One form index beyond the language's count must be absent.
      EXPECT_FALSE(PluralForm(entry.translation, PluralFormCount(row->plural))) << where << " has forms to spare";
    }
  }
}

// Every entry is found again by its own context and text through the index
// the build made.
TEST(ShippedCatalogs, EveryEntryIsFoundByItsKey) {
  for (const EmbeddedCatalog& embedded : EmbeddedCatalogs()) {
    const Catalog catalog = OpenEmbeddedCatalog(embedded.name);
    // Unlike the check above, this loop also includes entry 0.
    for (std::uint32_t i = 0; i < catalog.count; ++i) {
      const CatalogEntry entry = CatalogEntryAt(catalog, i);
      // The key is the context and singular text, up to the first NUL. The plural original is not
      // part of it.
      const std::string_view key = entry.original.substr(0, entry.original.find('\0'));
      const std::size_t separator = key.find('\x04');
      // An entry without the separator is looked up with an empty context.
      const std::string_view context = separator == std::string_view::npos ? std::string_view() : key.substr(0, separator);
      const std::string_view text = separator == std::string_view::npos ? key : key.substr(separator + 1);
      const std::optional<std::string_view> found = FindTranslation(catalog, context, text);
      // Comparing data pointers demands the very same translation bytes. An equal text reached
      // through another entry would fail.
      EXPECT_TRUE(found && found->data() == entry.translation.data()) << embedded.name << ": " << key;
    }
  }
}

TEST(ShippedCatalogs, ConversionsAreReadAsFormatReadsThem) {
  // As a trace, "%2.2i" takes "2.2" as width and precision and then 'i'. "%lu" takes the length
  // letter 'l' and then 'u'.
  EXPECT_EQ(Conversions("%s has %i entries, 100%% of %-80s at %2.2i%lu"),
            (std::vector<std::string>{"%s", "%i", "%%", "%-80s", "%2.2i", "%lu"}));
  // Only the first integer conversion is dropped.
  EXPECT_EQ(WithoutCount({"%s", "%i", "%i"}), (std::vector<std::string>{"%s", "%i"}));
}

}  // namespace
}  // namespace vellumo
