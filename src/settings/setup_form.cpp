#include "settings/setup_form.h"

#include <optional>
#include <utility>

#include "cgi/form.h"
#include "settings/ini.h"
#include "settings/settings.h"
#include "text/format.h"
#include "text/split.h"
#include "text/text.h"

namespace vellumo {
namespace {

// Why a field's value was refused, naming the field; the first %s is its label.
constexpr std::string_view kNumberProblem = "%s must be a whole number from %i to %i";
constexpr std::string_view kChoiceProblem = "%s must be %s";
constexpr std::string_view kUnstorableProblem = "%s cannot hold ';' or a line break";
constexpr std::string_view kFilterProblem =
    "%s may only hold addresses, address patterns and IPv6 prefixes, separated by spaces";
constexpr std::string_view kStyleSheetProblem =
    "%s must be a path on this site or an http or https address";

// What an address filter may hold: spaces between its patterns; IPv4
// patterns of digits, dots and the two wildcards; IPv6 addresses and
// prefixes (the patterns holding ':') of hex digits, dots for a dotted tail
// and '/' before a prefix length.
constexpr std::string_view kFilterCharacters = "0123456789.*?";
constexpr std::string_view kIpv6FilterCharacters = "0123456789abcdefABCDEF:./";

bool IsFilterText(std::string_view text) {
  for (std::string_view pattern : SplitAtAny(text, " ")) {
    const bool ipv6 = pattern.find(':') != std::string_view::npos;
    if (pattern.find_first_not_of(ipv6 ? kIpv6FilterCharacters : kFilterCharacters) !=
        std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// A style sheet address is a path on this site ("/css/book.css", or one
// relative to the program's address) or an http or https address elsewhere:
// printable characters that need no quoting in an attribute, and no scheme
// but those two, so that no address can stand for script.
bool IsStyleSheetAddress(std::string_view text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte <= ' ' || byte >= 0x7F || std::string_view("\"'<>\\`").find(c) != std::string_view::npos) {
      return false;
    }
  }
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return true;
  return StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://");
}

// What a text field sets: a value, nothing (an empty field, or one of
// nothing but blanks, which would read back as empty and put the setting back
// to its default, leaves a setting alone), or a refusal. A value is cut to
// the settings limit first, and loses the spaces at its end (after a host's
// scheme), which the settings file would not give back. One that would not
// read back as typed (a line break would end its line in the settings file,
// a ';' would cut it short as a comment) is refused, as is one that breaks
// its field's rule.
struct SetupTextResult {
  std::optional<std::string> text;
  std::string_view problem;  // a format with the field's label for %s; empty: none
};

SetupTextResult SetupText(std::string_view value, TextRule rule) {
  std::string text(value.substr(0, kMaxSettingValue));
  if (rule == TextRule::kHost) text = HostWithoutScheme(text);
  text.resize(TrimRight(text, " ").size());
  if (Trim(text).empty()) return {};
  if (!IsStorableIniValue(text)) return {std::nullopt, kUnstorableProblem};
  if (rule == TextRule::kFilter && !IsFilterText(text)) return {std::nullopt, kFilterProblem};
  if (rule == TextRule::kStyleSheet && !IsStyleSheetAddress(text)) {
    return {std::nullopt, kStyleSheetProblem};
  }
  return {std::move(text), {}};
}

// A number as typed: digits, with a sign and blanks around them allowed.
std::optional<long long> WholeNumber(std::string_view value) {
  const std::string_view text = Trim(value);
  std::size_t digits = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
  if (digits == text.size()) return std::nullopt;
  for (std::size_t i = digits; i < text.size(); ++i) {
    if (!IsDigitAscii(text[i]) || i > 12) return std::nullopt;
  }
  return ParseLeadingInt(text);
}

// The choices' values as a sentence: "off, all or rules".
std::string ChoiceValues(const SettingChoices& choices) {
  std::string values;
  for (std::size_t i = 0; i < choices.count; ++i) {
    if (i > 0) values += i + 1 == choices.count ? " or " : ", ";
    values += choices.first[i].value;
  }
  return values;
}

void ReadNumberField(const SettingRow& row, std::string_view value, LoadedSettings& settings,
                     std::vector<std::string>& problems) {
  if (Trim(value).empty()) return;
  const std::optional<long long> number = WholeNumber(value);
  if (!number || *number < row.low || *number > row.high) {
    problems.push_back(Format(kNumberProblem, row.label, row.low, row.high));
    return;
  }
  row.number.at(settings) = static_cast<int>(*number);
}

// A choice is taken in any case and saved as the choice's own value.
void ReadChoiceField(const SettingRow& row, std::string_view value, LoadedSettings& settings,
                     std::vector<std::string>& problems) {
  const std::string_view word = Trim(value, " \t\r\n");
  if (word.empty()) return;
  for (const SettingChoice& choice : row.choices) {
    if (EqualsNoCase(word, choice.value)) {
      row.text.at(settings) = std::string(choice.value);
      return;
    }
  }
  problems.push_back(Format(kChoiceProblem, row.label, ChoiceValues(row.choices)));
}

void ReadTextField(const SettingRow& row, std::string_view value, LoadedSettings& settings,
                   std::vector<std::string>& problems) {
  SetupTextResult result = SetupText(value, row.rule);
  if (!result.problem.empty()) problems.push_back(Format(result.problem, row.label));
  if (result.text) row.text.at(settings) = std::move(*result.text);
}

}  // namespace

std::vector<std::string> ReadSetupForm(std::string_view body, std::string_view boundary,
                                       LoadedSettings& settings) {
  std::vector<std::string> problems;
  for (const SettingRow& row : kSettingTable) {
    if (row.field.empty()) continue;
    const std::optional<std::string> value = GetFormField(body, boundary, row.field);
    if (row.kind == SettingKind::kFlag) {
      row.flag.at(settings) = value.has_value();
    } else if (!value) {
      continue;
    } else if (row.kind == SettingKind::kNumber) {
      ReadNumberField(row, *value, settings, problems);
    } else if (!row.choices.empty()) {
      ReadChoiceField(row, *value, settings, problems);
    } else {
      ReadTextField(row, *value, settings, problems);
    }
  }
  return problems;
}

}  // namespace vellumo
