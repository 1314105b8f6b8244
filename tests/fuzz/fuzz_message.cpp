// An entry's message as the page shows it. The input is a visitor's message,
// drawn as the message row with links and HTML each allowed and not; the
// first line of the input and the rest also make the e-mail address and the
// name of a contact row. The row is read back the way a browser tokenizes
// HTML, and whatever the message holds, it must stay inside its row: every
// tag it brings is one of the allowed ones with allowed attributes, no
// address leads to a script, no tag is left open to swallow the page after
// it, no comment or other markup declaration is opened, and no element is
// closed that the message did not open itself.
#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_input.h"
#include "render/entry_format.h"
#include "text/output.h"
#include "text/text.h"

namespace {

using vellumo::fuzz::InputText;

constexpr int kCellWidth = 500;
constexpr std::size_t kRecordMessageWidth = 4235;

constexpr std::string_view kRowHead =
    "<tr><td class=cellback width=\"100\" valign=\"top\">Message</td>"
    "<td class=cellback width=\"500\">\n";
constexpr std::string_view kRowTail = "\n</td></tr>\n";
constexpr std::string_view kEmptyRow =
    "<tr><td class=cellback width=\"100\">Message</td><td width=\"500\">&nbsp;</td></tr>\n";
constexpr std::string_view kContactHead =
    "<tr><td class=cellback width=\"100\">Contact</td><td class=cellback width=\"500\">"
    "<a href=\"mailto:";
constexpr std::string_view kContactTail = "</a></td></tr>\n";

// What may stand on the page, written down apart from the formatter's own
// tables. The message's links add target and rel to "a".
struct ElementRule {
  std::string_view name;
  std::array<std::string_view, 7> attributes;
};
constexpr std::array<ElementRule, 24> kElements = {{
    {"a", {"href", "title", "name", "target", "rel"}},
    {"img", {"src", "alt", "title", "width", "height", "border", "align"}},
    {"font", {"color", "size", "face"}},
    {"p", {"align"}},
    {"br", {"clear"}},
    {"span", {"class", "title"}},
    {"b", {}}, {"i", {}}, {"em", {}}, {"u", {}}, {"small", {}}, {"strong", {}},
    {"hr", {}}, {"center", {}}, {"big", {}}, {"pre", {}}, {"ul", {}}, {"li", {}},
    {"h1", {}}, {"h2", {}}, {"h3", {}}, {"blockquote", {}}, {"sub", {}}, {"sup", {}},
}};
constexpr std::array<std::string_view, 3> kVoidElements = {"br", "hr", "img"};
// A browser closes these itself when the same element opens again, so the
// message may close fewer than it opened.
constexpr std::array<std::string_view, 2> kSelfClosingElements = {"p", "li"};
constexpr std::array<std::string_view, 4> kSchemes = {"http://", "https://", "ftp://", "mailto:"};

template <std::size_t N>
bool Holds(const std::array<std::string_view, N>& list, std::string_view name) {
  return std::find(list.begin(), list.end(), name) != list.end();
}

bool IsHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

struct Attribute {
  std::string name;
  std::string value;
};

struct Tag {
  std::string name;
  bool end = false;
  std::vector<Attribute> attributes;
};

// Reads a tag the way the HTML tokenizer does, from its name at i; i ends
// after its '>'. False when the text ends inside the tag.
bool ReadTag(std::string_view s, std::size_t& i, Tag& tag) {
  while (i < s.size() && !IsHtmlSpace(s[i]) && s[i] != '/' && s[i] != '>') {
    tag.name += vellumo::ToLowerAscii(s[i++]);
  }
  for (;;) {
    while (i < s.size() && (IsHtmlSpace(s[i]) || s[i] == '/')) ++i;
    if (i >= s.size()) return false;
    if (s[i] == '>') {
      ++i;
      return true;
    }
    Attribute attribute;
    attribute.name += vellumo::ToLowerAscii(s[i++]);  // a first '=' belongs to the name
    while (i < s.size() && !IsHtmlSpace(s[i]) && s[i] != '/' && s[i] != '>' && s[i] != '=') {
      attribute.name += vellumo::ToLowerAscii(s[i++]);
    }
    while (i < s.size() && IsHtmlSpace(s[i])) ++i;
    if (i < s.size() && s[i] == '=') {
      ++i;
      while (i < s.size() && IsHtmlSpace(s[i])) ++i;
      if (i < s.size() && (s[i] == '"' || s[i] == '\'')) {
        std::size_t close = s.find(s[i], i + 1);
        if (close == std::string_view::npos) return false;
        attribute.value = std::string(s.substr(i + 1, close - i - 1));
        i = close + 1;
      } else {
        while (i < s.size() && !IsHtmlSpace(s[i]) && s[i] != '>') attribute.value += s[i++];
      }
    }
    tag.attributes.push_back(attribute);
  }
}

// An address a browser would follow: it names one of the link schemes, or
// none at all and holds no character reference that could spell one. A
// browser drops controls and spaces at both ends of an address, and tabs and
// line breaks inside it, before it looks for the scheme.
bool IsHarmlessAddress(std::string_view value) {
  std::string url;
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') url += c;
  }
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!url.empty() && isBlank(url.back())) url.pop_back();
  url.erase(url.begin(), std::find_if_not(url.begin(), url.end(), isBlank));
  for (std::string_view scheme : kSchemes) {
    if (vellumo::StartsWithNoCase(url, scheme)) return true;
  }
  return url.find(':') == std::string::npos && url.find('&') == std::string::npos;
}

void CheckStartTag(const Tag& tag) {
  auto rule = std::find_if(kElements.begin(), kElements.end(),
                           [&](const ElementRule& r) { return r.name == tag.name; });
  FUZZ_CHECK(rule != kElements.end());
  for (const Attribute& attribute : tag.attributes) {
    FUZZ_CHECK(Holds(rule->attributes, attribute.name));
    if (attribute.name == "href" || attribute.name == "src") {
      FUZZ_CHECK(IsHarmlessAddress(attribute.value));
    }
  }
}

// Walks the message's part of the row (the text before end), which the
// given tail follows on the page, as a browser would.
void CheckMarkup(std::string_view body, std::string_view tail) {
  const std::string page = std::string(body) + std::string(tail);
  std::string_view s = page;
  std::map<std::string, int> open;
  std::size_t i = 0;
  while (i < body.size()) {
    if (s[i] != '<') {
      ++i;
      continue;
    }
    char next = s[i + 1];  // the tail follows, so there is always a next character
    FUZZ_CHECK(next != '!' && next != '?');  // comments, declarations, bogus comments
    bool end = next == '/';
    if (end) {
      FUZZ_CHECK(IsAsciiLetter(s[i + 2]));  // "</" and anything else opens a bogus comment
    } else if (!IsAsciiLetter(next)) {
      ++i;  // a '<' that opens nothing is text
      continue;
    }
    i += end ? 2 : 1;
    Tag tag;
    tag.end = end;
    FUZZ_CHECK(ReadTag(s, i, tag));
    FUZZ_CHECK(i <= body.size());  // a tag left open would swallow the page after it
    if (!end) {
      CheckStartTag(tag);
      if (!Holds(kVoidElements, tag.name)) ++open[tag.name];
    } else if (!Holds(kVoidElements, tag.name)) {
      FUZZ_CHECK(open[tag.name] > 0);  // never an element of the page around the row
      --open[tag.name];
    }
  }
  for (const auto& [name, count] : open) {
    FUZZ_CHECK(count == 0 || Holds(kSelfClosingElements, name));
  }
}

void CheckMessageRow(std::string_view message, bool links, bool html) {
  vellumo::Output capture;
  vellumo::PrintMessageRow(capture, message, kRecordMessageWidth, "Message", links, html, kCellWidth);
  std::string_view row = capture.text();
  if (vellumo::BoundedText(message, kRecordMessageWidth).empty()) {
    FUZZ_CHECK(row == kEmptyRow);
    return;
  }
  FUZZ_CHECK(row.size() >= kRowHead.size() + kRowTail.size());
  FUZZ_CHECK(row.substr(0, kRowHead.size()) == kRowHead);
  FUZZ_CHECK(row.substr(row.size() - kRowTail.size()) == kRowTail);
  CheckMarkup(row.substr(kRowHead.size(), row.size() - kRowHead.size() - kRowTail.size()),
              kRowTail);
}

// The address and the name show only as escaped text: between the fixed
// parts stand exactly the '"' and '>' that end the link's opening tag.
void CheckContactRow(std::string_view email, std::string_view name) {
  vellumo::Output capture;
  vellumo::PrintContactRow(capture, email, name, kCellWidth);
  std::string_view row = capture.text();
  FUZZ_CHECK(row.size() >= kContactHead.size() + kContactTail.size());
  FUZZ_CHECK(row.substr(0, kContactHead.size()) == kContactHead);
  FUZZ_CHECK(row.substr(row.size() - kContactTail.size()) == kContactTail);
  std::string_view middle =
      row.substr(kContactHead.size(), row.size() - kContactHead.size() - kContactTail.size());
  FUZZ_CHECK(middle.find('<') == std::string_view::npos);
  FUZZ_CHECK(std::count(middle.begin(), middle.end(), '"') == 1);
  FUZZ_CHECK(std::count(middle.begin(), middle.end(), '>') == 1);
  FUZZ_CHECK(middle.find("\">") != std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view message = InputText(data, size);
  for (bool links : {false, true}) {
    for (bool html : {false, true}) CheckMessageRow(message, links, html);
  }
  std::size_t lf = message.find('\n');
  std::string_view email = message.substr(0, lf);
  std::string_view name =
      lf == std::string_view::npos ? std::string_view() : message.substr(lf + 1);
  CheckContactRow(email, name);
  return 0;
}
