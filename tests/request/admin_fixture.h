#pragma once
// The book Family for the administration tests: a sandbox with a data file
// of numbered entries and a settings file, requests made from the
// administrator's address, and a plain reading of what the settings file and
// the data file hold afterwards.
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "request_harness.h"

namespace vtest {

constexpr const char* kFamilyCss = "/css/Family.css";

struct AdminBook {
  // entries < 0 leaves the data file out.
  explicit AdminBook(int entries, const std::string& settings = "") {
    if (entries >= 0) box.writeFile("Family.dat", BookOf(entries));
    box.writeFile("Vellumo.ini", Ini(settings));
  }
  Response get(const std::string& query, const std::string& address = "127.0.0.1") const {
    Request r;
    r.query = "book=Family&" + query;
    r.remoteAddr = address;
    return box.run(r);
  }
  Response post(const std::string& query, const std::vector<FormField>& fields) const {
    return box.post("book=Family&" + query, fields);
  }
  // The confirmation page's answer, as a browser sends it: the query again
  // with "&confirm=yes", posted with no fields.
  Response confirm(const std::string& query) const { return post(query + "&confirm=yes", {}); }
  std::string ini() const { return box.readFile("Vellumo.ini"); }
  Sandbox box;
};

// Each line of a settings file as (section, line text), CR LF or LF ends.
inline std::vector<std::pair<std::string, std::string>> IniLines(const std::string& ini) {
  std::vector<std::pair<std::string, std::string>> lines;
  std::istringstream in(ini);
  std::string line;
  std::string section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    lines.emplace_back(section, line);
  }
  return lines;
}

// The value of the key's first line in the first section of that name, as it
// stands in the file (the program cuts it at a ';'); nothing when absent.
inline std::optional<std::string> IniValue(const std::string& ini, const std::string& section,
                                           const std::string& key) {
  for (const auto& [name, line] : IniLines(ini)) {
    if (name == section && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return std::nullopt;
}

// The section headers of the file, in order.
inline std::vector<std::string> IniSections(const std::string& ini) {
  std::vector<std::string> sections;
  std::istringstream in(ini);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') sections.push_back(line.substr(0, line.find(']') + 1));
  }
  return sections;
}

// The keys of one section, in file order.
inline std::vector<std::string> IniKeys(const std::string& ini, const std::string& section) {
  std::vector<std::string> keys;
  for (const auto& [name, line] : IniLines(ini)) {
    if (name == section) keys.push_back(line.substr(0, line.find('=')));
  }
  return keys;
}

// The visitor names of a data file's records, in file order, "-" for a
// blank record: "Visitor 1,Visitor 3".
inline std::string EntryNames(const std::string& data) {
  std::string names;
  for (std::size_t at = 0; at + kRecordSize <= data.size(); at += kRecordSize) {
    if (!names.empty()) names += ',';
    std::string name = data.substr(at + 33, 30);
    name = name.substr(0, name.find('\0'));
    names += data[at] == '\0' ? "-" : name;
  }
  return names;
}

// The legend of the administration view: "Record 3 of 4" or "Empty Database".
inline std::string AdminLegend(const std::string& body) {
  const std::string start = "<fieldset><legend><b>Administer ";
  std::size_t at = body.find(start);
  if (at == std::string::npos) return "(no administration view)";
  std::size_t end = body.find("</b></legend>", at);
  std::string legend = body.substr(at + start.size(), end - at - start.size());
  std::size_t record = legend.rfind(" - ");
  return record == std::string::npos ? legend : legend.substr(record + 3);
}

}  // namespace vtest
