#pragma once
// A book to sign: the book Family of three entries in a sandbox, and posts
// of its guestbook form from a visitor's address.
#include <string>
#include <vector>

#include "book_fixture.h"
#include "request_harness.h"

namespace vtest {

constexpr const char* kTestAgent = "TestAgent/1.0";
constexpr const char* kVisitor = "10.0.0.9";

// The guestbook form's three fields.
inline std::vector<FormField> EntryForm(const std::string& name, const std::string& email,
                                        const std::string& message) {
  return {{"name", name}, {"email", email}, {"message", message}};
}

// A multipart POST of the fields to the book Family.
inline Request FormPost(const std::vector<FormField>& fields, const std::string& address = kVisitor,
                        const std::string& query = "book=Family") {
  Request request;
  request.method = "POST";
  request.query = query;
  request.remoteAddr = address;
  request.contentType = MultipartType();
  request.body = MultipartBody(fields);
  return request;
}

struct SignedBook {
  // settings: the settings file's text, "\n" for its line ends.
  explicit SignedBook(const std::string& settings = "", int entries = 3) {
    box.writeFile("Family.dat", BookOf(entries));
    box.writeFile("Vellumo.ini", Ini(settings));
  }
  Response post(const std::vector<FormField>& fields, const std::string& address = kVisitor) const {
    return box.run(FormPost(fields, address));
  }
  std::string data() const { return box.readFile("Family.dat"); }
  std::string log() const { return box.readFile("Family.csv"); }
  std::string blockList() const { return box.readFile("Vellumo-ipblock.txt"); }
  // The newest record, or "" when the book has none.
  std::string newest() const {
    const std::string bytes = data();
    return bytes.size() < kRecordSize ? std::string() : bytes.substr(bytes.size() - kRecordSize);
  }

  Sandbox box;
};

// The line the block list gains for an address, at the harness's "now",
// with its reason: keyword "viagra" or HTML tag "<b>".
inline std::string BlockLine(const std::string& address, const std::string& reason) {
  return address + " ; Blocked on 01/06/2011 at 14:03:09 by Vellumo for " + reason + "\r\n";
}

// The "New-Entry" line, with the country code as its sixth column.
inline std::string NewEntryLine(const std::string& address, const std::string& countryCode = "-") {
  std::string line = LogLine(address, "New-Entry", kTestAgent);
  line.insert(line.size() - 2, ",\"" + countryCode + "\"");
  return line;
}

}  // namespace vtest
