// Writes a book's data file of many entries, for trying the guestbook page
// under a web server and for timing page views. Not a test: scripts build it
// against the program's library (scripts/bench-view.sh, scripts/show-book.sh).
//
//   make_book data-file count
//
// Entry n is dated n hours after 1 January 2010 and signed "Visitor n"; the
// messages vary in length, and some carry a link, an e-mail address, a
// country, several lines or text that looks like markup, so that a page
// shows the shapes real books hold. Records are written one at a time: the
// file may be far larger than memory.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "store/records.h"
#include "support/time_format.h"

namespace {

using namespace vellumo;

constexpr const char* kSentences[] = {
    "Lovely site, thank you for sharing it.",
    "We found you through a friend and spent the whole evening reading.",
    "Greetings from the other side of the river!",
    "The photographs of the old mill brought back memories of my grandfather.",
    "Keep up the good work - see you at the next meeting.",
    "Is the recipe for the plum cake still on the page somewhere?",
};
constexpr int kSentenceCount = sizeof kSentences / sizeof kSentences[0];

EntryFields FieldsOf(int n) {
  EntryFields fields;
  fields.ip = "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) +
              "." + std::to_string(n % 256);
  fields.name = "Visitor " + std::to_string(n);
  if (n % 3 == 0) fields.email = "visitor" + std::to_string(n) + "@example.org";
  if (n % 4 == 0) {
    fields.countryCode = "DE";
    fields.countryName = "Germany";
  }
  std::string message = "Entry number " + std::to_string(n) + ". ";
  for (int i = 0; i <= n % 4; ++i) message += kSentences[(n + i) % kSentenceCount] + std::string(" ");
  if (n % 5 == 0) message += "\nMore at http://www.example.org/pages/" + std::to_string(n);
  if (n % 7 == 0) message += "\nA visitor wrote <script>alert(1)</script> & <b>bold</b> here.";
  fields.message = message;
  return fields;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: make_book data-file count\n", stderr);
    return 2;
  }
  const long count = std::strtol(argv[2], nullptr, 10);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const TimeValue start = MakeTimeValue(2010, 1, 1, 9, 0, 0);
  for (long n = 1; n <= count && out; ++n) {
    const EntryRecord record = BuildEntryRecord(start + n * 3600, FieldsOf(static_cast<int>(n)));
    out.write(RecordBytes(record).data(), kRecordSize);
  }
  out.close();
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
