#include "support/refused_posts.h"

#include <array>
#include <optional>
#include <string>

#include "text/text.h"

namespace vellumo {
namespace {

constexpr TimeValue kSecondsPerDay = 24 * 60 * 60;

// Every event with which posting refuses a post, and the reason the page
// gives for it. Events of one kind share a reason and stand together; the
// reasons are shown in the table's order.
struct RefusalEvent {
  std::string_view event;
  std::string_view reason;
};
constexpr std::array<RefusalEvent, 19> kRefusalEvents = {{
    {"POST: Honeypot", "hidden field filled in"},
    {"POST: Too Fast", "sent too soon after the form was served"},
    {"POST: Form Token Missing", "form without a token (an old page or a script)"},
    {"POST: Form Token Forged", "forged form token"},
    {"POST: Form Token Expired", "form more than a day old"},
    {"POST: Form Token Reused", "form sent again"},
    {"POST: Rate Limit", "too many entries from one address"},
    {"POST: Too Many Links", "too many links"},
    {"Keyword-Blocked-IP", "banned keyword"},
    {"BANNED-HTML-Blocked-IP", "banned HTML tag"},
    {"POST: Forbidden", "form signature"},
    {"POST: Missing NAME Value", "no name"},
    {"POST: NAME Value is Empty", "no name"},
    {"POST: Missing MESSAGE Value", "no message"},
    {"POST: Invalid or blocked Email", "invalid or blocked e-mail address"},
    {"POST: No CONTENT_LENGTH value", "unreadable form"},
    {"POST: No CONTENT_TYPE value", "unreadable form"},
    {"POST: Insufficient Memory", "unreadable form"},
    {"POST: CGI STDIN Read Failure", "unreadable form"},
}};

std::optional<std::string_view> ReasonOf(std::string_view event) {
  for (const RefusalEvent& row : kRefusalEvents) {
    if (row.event == event) return row.reason;
  }
  return std::nullopt;
}

// One CSV value at position: quoted (a doubled quote is one quote, line
// breaks belong to the value) or plain up to the next ',' or line end. The
// position ends after the value.
std::string ReadValue(std::string_view text, std::size_t& position) {
  std::string value;
  if (position < text.size() && text[position] == '"') {
    ++position;
    while (position < text.size()) {
      const char c = text[position++];
      if (c != '"') {
        value += c;
      } else if (position < text.size() && text[position] == '"') {
        value += '"';
        ++position;
      } else {
        break;
      }
    }
    return value;
  }
  while (position < text.size() && text[position] != ',' && text[position] != '\r' &&
         text[position] != '\n') {
    value += text[position++];
  }
  return value;
}

// The values of the line at position; the position ends at the next line.
std::vector<std::string> ReadLine(std::string_view text, std::size_t& position) {
  std::vector<std::string> values;
  while (position < text.size()) {
    values.push_back(ReadValue(text, position));
    if (position < text.size() && text[position] == ',') {
      ++position;
      continue;
    }
    // Whatever stands between the value and the line end is no part of it.
    while (position < text.size() && text[position] != '\n') ++position;
    ++position;
    break;
  }
  return values;
}

// "2011/06/01" and "14:03:09"; nothing for any other shape.
std::optional<TimeValue> LoggedTime(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!IsDigitAscii(date[i])) return std::nullopt;
  }
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigitAscii(time[i])) return std::nullopt;
  }
  auto number = [](std::string_view digits) { return static_cast<int>(ParseLeadingInt(digits)); };
  return MakeTimeValue(number(date.substr(0, 4)), number(date.substr(5, 2)),
                       number(date.substr(8, 2)), number(time.substr(0, 2)),
                       number(time.substr(3, 2)), number(time.substr(6, 2)));
}

// Every reason once, in the table's order, none counted yet.
std::vector<RefusalReasonCount> EveryReason() {
  std::vector<RefusalReasonCount> reasons;
  for (const RefusalEvent& row : kRefusalEvents) {
    if (reasons.empty() || reasons.back().reason != row.reason) reasons.push_back({row.reason, 0});
  }
  return reasons;
}

void Add(std::vector<RefusalReasonCount>& reasons, std::string_view reason) {
  for (RefusalReasonCount& row : reasons) {
    if (row.reason == reason) ++row.count;
  }
}

}  // namespace

RefusedPosts CountRefusedPosts(std::string_view logText, TimeValue now, int days) {
  RefusedPosts counted;
  counted.days = days;
  std::vector<RefusalReasonCount> reasons = EveryReason();
  const TimeValue since = now - static_cast<TimeValue>(days) * kSecondsPerDay;
  std::size_t position = 0;
  while (position < logText.size()) {
    const std::vector<std::string> values = ReadLine(logText, position);
    if (values.size() < 4) continue;
    const std::optional<std::string_view> reason = ReasonOf(values[3]);
    if (!reason) continue;
    const std::optional<TimeValue> when = LoggedTime(values[0], values[1]);
    if (!when || *when <= since) continue;
    Add(reasons, *reason);
    ++counted.total;
  }
  for (const RefusalReasonCount& row : reasons) {
    if (row.count > 0) counted.byReason.push_back(row);
  }
  return counted;
}

}  // namespace vellumo
