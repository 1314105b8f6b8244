#pragma once
// A small book for the feed and the export tests: 8-bit text, quotes, "<",
// "&", line breaks, control characters, a deleted record, a record converted
// from the old format, one with every field full (no terminator anywhere),
// and entries on both sides of London's daylight-saving changes of 2011
// (forward on 27 March, back on 30 October, when 01:30 showed twice).
#include <string>
#include <string_view>
#include <vector>

#include "store/records.h"

namespace vellumo {

struct RecordTexts {
  std::string_view date;
  std::string_view time;
  std::string_view ip;
  std::string_view name;
  std::string_view email;
  std::string message;
  std::string_view geoCode;
  std::string_view geoName;
};

inline EntryRecord RecordOf(const RecordTexts& texts) {
  EntryRecord record;
  SetField(record.date, texts.date);
  SetField(record.time, texts.time);
  SetField(record.ip, texts.ip);
  SetField(record.name, texts.name);
  SetField(record.email, texts.email);
  SetField(record.message, texts.message);
  SetField(record.geo_code, texts.geoCode);
  SetField(record.geo_name, texts.geoName);
  return record;
}

// A message that fills its field: every byte but NUL, over and over.
inline std::string FullMessage() {
  std::string message;
  for (std::size_t n = 0; message.size() < kMessageWidth; ++n) {
    message.push_back(static_cast<char>(1 + n % 255));
  }
  return message;
}

// The records of the book's data file, oldest first; record 3 is deleted.
inline std::vector<EntryRecord> TransferBook() {
  std::vector<EntryRecord> records;
  records.push_back(RecordOf({"26/03/2011", "12:00:00", "127.0.0.1", "Vellumo author", "",
                              "Welcome to Vellumo.", "UK", ""}));
  records.push_back(RecordOf({"27/03/2011", "14:03:09", "192.168.1.20",
                              "Zo\xEB \x93Z\x94 Bront\xEB", "zoe@example.org",
                              "Caf\xE9 \x80"
                              "5 & <b>bold</b> <script>x</script>\r\n"
                              "line two\nline \"three\" www.example.org/a?b=1&c=2",
                              "FR", "France"}));
  records.push_back(EntryRecord{});
  records.push_back(
      RecordOf({"30/10/2011", "01:30:00", "10.0.0.1", "Ctrl", "",
                "bell\x07 tab\t vt\x0B undefined\x81\x8D\x8F\x90\x9D end", "--", ""}));
  // Converted from the old format: the country fields hold spaces.
  EntryRecord converted = RecordOf({"30/10/2011", "02:30:00", "10.0.0.2", "Old", "old@example.org",
                                    "From the old book", "", ""});
  converted.geo_code.fill(' ');
  converted.geo_name.fill(' ');
  records.push_back(converted);
  records.push_back(
      RecordOf({"31/10/2011", "09:00:00", "255.255.255.255", "Thirty characters of name, ful",
                "thirty.characters@example.org1", FullMessage(), "GB",
                "A country name of forty-four characters, ful"}));
  return records;
}

}  // namespace vellumo
