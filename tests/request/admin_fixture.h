#pragma once
// The book Family for the administration tests: a sandbox with a data file
// of numbered entries and a settings file, requests made from the
// administrator's address, and a plain reading of what the settings file and
// the data file hold afterwards.
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "book_fixture.h"
#include "request_harness.h"

namespace vtest {

// The requests' host is "localhost" (the harness's HTTP_HOST).
constexpr const char* kOwnOrigin = "http://localhost";

// The query of the first form's action on a page, with "&amp;" read as "&";
// empty when the page has no form.
inline std::string FormAction(const std::string& page) {
  const std::string start = "<form action=\"";
  const std::size_t at = page.find(start);
  if (at == std::string::npos) return "";
  std::string action = page.substr(at + start.size());
  action = action.substr(0, action.find('"'));
  action = action.substr(action.find('?') + 1);
  for (std::size_t amp = action.find("&amp;"); amp != std::string::npos;
       amp = action.find("&amp;", amp + 1)) {
    action.replace(amp, 5, "&");
  }
  return action;
}

// The Location a response sends the browser on to; empty when none.
inline std::string LocationOf(const Response& answer) {
  for (const std::string& line : answer.headers) {
    if (line.rfind("Location: ", 0) == 0) return line.substr(10);
  }
  return "";
}

// The value of the first form token on a page; empty when it has none.
inline std::string TokenOn(const std::string& page) {
  const std::string field = "name=\"token\" value=\"";
  const std::size_t at = page.find(field);
  if (at == std::string::npos) return "";
  const std::size_t start = at + field.size();
  return page.substr(start, page.find('"', start) - start);
}

// The token of the first form whose opening tag holds the text (a part of
// its action, "&export"); empty when no such form has one.
inline std::string TokenOfForm(const std::string& page, const std::string& actionText) {
  for (std::size_t at = page.find("<form "); at != std::string::npos;
       at = page.find("<form ", at + 1)) {
    const std::size_t end = page.find('>', at);
    if (page.substr(at, end - at).find(actionText) == std::string::npos) continue;
    return TokenOn(page.substr(end));
  }
  return "";
}

// The page with every form token's value left out, for comparing pages.
inline std::string WithoutTokens(std::string page) {
  const std::string field = "name=\"token\" value=\"";
  for (std::size_t at = page.find(field); at != std::string::npos; at = page.find(field, at)) {
    at += field.size();
    page.erase(at, page.find('"', at) - at);
  }
  return page;
}

// The query without its "&confirm=yes": the request that shows the form.
inline std::string WithoutConfirm(std::string query) {
  const std::string confirm = "&confirm=yes";
  const std::size_t at = query.find(confirm);
  if (at != std::string::npos) query.erase(at, confirm.size());
  return query;
}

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
  // A form of the administrator's pages sent back as the browser sends it:
  // the page that holds the form is fetched first (the query without
  // "&confirm=yes": the administration page for a lock, the setup page, an
  // editor, a confirmation page), its form token goes into the fields, and
  // the post carries this site's Origin.
  // The settings file is put back as it was before the page was fetched: the
  // page stands for one the administrator loaded earlier, and whatever
  // showing it wrote (a stale record count set right) is not the post's.
  Response post(const std::string& query, const std::vector<FormField>& fields,
                const std::string& address = "127.0.0.1") const {
    const std::string settings = ini();
    const std::string token = tokenFor(WithoutConfirm(query), address);
    box.writeFile("Vellumo.ini", settings);
    return postSigned(query, fields, token, address);
  }
  // The token of the form on the page the query shows.
  std::string tokenFor(const std::string& pageQuery, const std::string& address = "127.0.0.1") const {
    return TokenOn(get(pageQuery, address).body);
  }
  // A post of this site's form with the given token.
  Response postSigned(const std::string& query, const std::vector<FormField>& fields,
                      const std::string& token, const std::string& address = "127.0.0.1") const {
    // The token's field stands first in every form, as browsers send it.
    std::vector<FormField> signedFields{{"token", token}};
    signedFields.insert(signedFields.end(), fields.begin(), fields.end());
    return postAs(query, signedFields, address, {{"HTTP_ORIGIN", std::string(kOwnOrigin)}});
  }
  // A post exactly as given: no token is added, and only the given headers.
  Response postAs(const std::string& query, const std::vector<FormField>& fields,
                  const std::string& address = "127.0.0.1",
                  const std::map<std::string, std::optional<std::string>>& env = {}) const {
    Request r;
    r.method = "POST";
    r.query = "book=Family&" + query;
    r.remoteAddr = address;
    r.contentType = MultipartType();
    r.body = MultipartBody(fields);
    r.env = env;
    return box.run(r);
  }
  // The confirmation page's answer, as a browser sends it: the query again
  // with "&confirm=yes" (and what the page added to it, the entry's
  // identity), posted with the page's token.
  Response confirm(const std::string& query) const {
    const std::string page = get(query).body;
    const std::string action = FormAction(page);
    const std::string confirmed = action.empty() ? query + "&confirm=yes" : action;
    return postSigned(confirmed.substr(confirmed.find('&') + 1), {}, TokenOn(page));
  }
  // Where a change sent the browser on to (its 303's Location), fetched as
  // the browser does; the response itself when it sent it nowhere.
  Response follow(const Response& answer, const std::string& address = "127.0.0.1") const {
    const std::string location = LocationOf(answer);
    if (location.empty()) return answer;
    Request r;
    r.query = location.substr(location.find('?') + 1);
    r.remoteAddr = address;
    return box.run(r);
  }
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
  const std::string start = "<fieldset><legend><h1>Administer ";
  std::size_t at = body.find(start);
  if (at == std::string::npos) return "(no administration view)";
  std::size_t end = body.find("</h1></legend>", at);
  std::string legend = body.substr(at + start.size(), end - at - start.size());
  std::size_t record = legend.rfind(" - ");
  return record == std::string::npos ? legend : legend.substr(record + 3);
}

}  // namespace vtest
