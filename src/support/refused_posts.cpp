#include "support/refused_posts.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/event_log.h"
#include "text/text.h"

namespace vellumo {
namespace {

constexpr TimeValue kSecondsPerDay = 24 * 60 * 60;
constexpr std::string_view kMomentFormat = "Y/m/d H:i:s";
constexpr std::size_t kLogPieceSize = 16 * 1024;

// Every event with which posting refuses a post, and the reason the page
// gives for it. Events of one kind share a reason and stand together; the
// reasons are shown in the table's order.
struct RefusalEvent {
  std::string_view event;
  std::string_view reason;
};
constexpr std::array<RefusalEvent, 20> kRefusalEvents = {{
    {"POST: Honeypot", "hidden field filled in"},
    {"POST: Too Fast", "sent too soon after the form was served"},
    {"POST: Form Token Missing", "form without a token (an old page or a script)"},
    {"POST: Form Token Forged", "forged form token"},
    {"POST: Form Token Expired", "form more than a day old"},
    {"POST: Form Token Ahead", "form dated ahead of the clock"},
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

// The values of the line at position (the first maxValues of them); the
// position ends at the next line.
std::vector<std::string> ReadLine(std::string_view text, std::size_t& position,
                                  std::size_t maxValues = static_cast<std::size_t>(-1)) {
  std::vector<std::string> values;
  while (position < text.size() && values.size() < maxValues) {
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

// "2011/06/01" and "14:03:09" as "2011/06/01 14:03:09", which sorts as the
// moments do; nothing for any other shape. (Comparing texts spares a
// conversion of every line's local time, which costs a look at the zone.)
std::optional<std::string> LoggedMoment(std::string_view date, std::string_view time) {
  if (date.size() != 10 || date[4] != '/' || date[7] != '/') return std::nullopt;
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (!IsDigitAscii(date[i])) return std::nullopt;
  }
  for (std::size_t i : {0, 1, 3, 4, 6, 7}) {
    if (!IsDigitAscii(time[i])) return std::nullopt;
  }
  return std::string(date) + " " + std::string(time);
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

RefusedPostCounter::RefusedPostCounter(TimeValue now, int days)
    : since_(FormatTime(kMomentFormat, now - static_cast<TimeValue>(days) * kSecondsPerDay)),
      reasons_(EveryReason()) {
  counted_.days = days;
}

// A line ends at a line feed outside quotes: a value's own line breaks
// stand between its quotes (a doubled quote turns the state twice).
void RefusedPostCounter::Feed(std::string_view bytes) {
  std::size_t from = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c == '"') {
      inQuotes_ = !inQuotes_;
    } else if (c == '\n' && !inQuotes_) {
      Take(bytes.substr(from, at + 1 - from));
      if (!overlong_) CountLine(line_);
      line_.clear();
      overlong_ = false;
      from = at + 1;
    }
  }
  Take(bytes.substr(from));
}

// Adds the bytes to the line read so far, unless that makes it overlong.
void RefusedPostCounter::Take(std::string_view bytes) {
  if (overlong_) return;
  if (line_.size() + bytes.size() > kMaxCountedLine) {
    overlong_ = true;
    line_.clear();
    return;
  }
  line_.append(bytes);
}

void RefusedPostCounter::CountLine(std::string_view line) {
  // Date, time, address and event: the detail after them is never needed.
  std::size_t position = 0;
  const std::vector<std::string> values = ReadLine(line, position, 4);
  if (values.size() < 2) return;
  const std::optional<std::string> when = LoggedMoment(values[0], values[1]);
  if (when && *when <= since_) sawEarlierLine_ = true;
  if (values.size() < 4) return;
  const std::optional<std::string_view> reason = ReasonOf(values[3]);
  if (!reason || !when || *when <= since_) return;
  Add(reasons_, *reason);
  ++counted_.total;
}

void RefusedPostCounter::EndFile() {
  if (!line_.empty() && !overlong_) CountLine(line_);
  line_.clear();
  inQuotes_ = false;
  overlong_ = false;
}

RefusedPosts RefusedPostCounter::Finish() {
  EndFile();
  for (const RefusalReasonCount& row : reasons_) {
    if (row.count > 0) counted_.byReason.push_back(row);
  }
  return counted_;
}

RefusedPosts CountRefusedPosts(std::string_view logText, TimeValue now, int days) {
  RefusedPostCounter counter(now, days);
  counter.Feed(logText);
  return counter.Finish();
}

// The log is read a piece at a time, so that the page costs the same memory
// however long the log has grown.
RefusedPosts CountRefusedPostsInLog(const std::string& logPath, TimeValue now, int days) {
  RefusedPostCounter counter(now, days);
  auto feedFile = [&counter](const std::string& path) {
    if (FileHandle file = OpenFileForReading(path)) {
      std::array<char, kLogPieceSize> piece;
      for (std::size_t got; (got = std::fread(piece.data(), 1, piece.size(), file.get())) > 0;) {
        counter.Feed(std::string_view(piece.data(), got));
      }
    }
    counter.EndFile();
  };
  feedFile(logPath);
  if (counter.WantsEarlierLines()) feedFile(PreviousLogPath(logPath));
  return counter.Finish();
}

}  // namespace vellumo
