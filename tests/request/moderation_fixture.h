#pragma once
// A moderated book: the book Family with entries in its data file and
// entries held back in its pending file ("Family.pending", records of the
// data file's format), the administrator's list of held entries, and what
// the two files hold afterwards.
#include <string>
#include <vector>

#include "admin_fixture.h"
#include "book_fixture.h"

namespace vtest {

// A held entry by its writer and address, written on a given day.
inline StoredEntry HeldEntry(const std::string& name, const std::string& ip,
                             const std::string& date = "01/06/2011") {
  StoredEntry entry;
  entry.date = date;
  entry.time = "13:00:00";
  entry.ip = ip;
  entry.name = name;
  entry.message = name + " would like to sign.";
  return entry;
}

inline std::string RecordsOf(const std::vector<StoredEntry>& entries) {
  std::string bytes;
  for (const StoredEntry& entry : entries) bytes += RecordOf(entry);
  return bytes;
}

// The identities the list of held entries carries in its check boxes
// (value of "e1", "e2", ...), in the order it shows them: newest first.
inline std::vector<std::string> HeldIdentitiesOn(const std::string& page) {
  std::vector<std::string> identities;
  for (int row = 1;; ++row) {
    const std::string field = "name=\"e" + std::to_string(row) + "\" value=\"";
    const std::size_t at = page.find(field);
    if (at == std::string::npos) return identities;
    const std::size_t start = at + field.size();
    identities.push_back(page.substr(start, page.find('"', start) - start));
  }
}

struct HeldBook : AdminBook {
  // entries: the book's numbered entries; held: the pending file's.
  HeldBook(int entries, const std::vector<StoredEntry>& held, const std::string& settings = "")
      : AdminBook(entries, "[Family]\nModeration=all\n" + settings) {
    if (!held.empty()) box.writeFile("Family.pending", RecordsOf(held));
  }
  Response queue(const std::string& address = "127.0.0.1") const { return get("admin&queue", address); }
  // The identities of the held entries, newest first.
  std::vector<std::string> identities() const { return HeldIdentitiesOn(queue().body); }
  // A button of the list pressed: the list is loaded for its token, and the
  // form goes back with the button's field.
  Response press(const std::string& button, const std::string& identity) const {
    return post("admin&queue", {{button, identity}});
  }
  std::string data() const { return box.readFile("Family.dat"); }
  std::string pending() const { return box.readFile("Family.pending"); }
  std::string log() const { return box.readFile("Family.csv"); }
};

}  // namespace vtest
