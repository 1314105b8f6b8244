#pragma once
// A book to sign: the book Family of three entries in a sandbox, and posts
// of its guestbook form from a visitor's address, sent as a browser sends
// them: the book's page is loaded first, and its form token goes back with
// the fields.
#include <string>
#include <vector>

#include "admin_fixture.h"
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

// How long before the post the visitor loaded the page: longer than the
// default MinFillSeconds, so that a post of the fixture is never too fast.
constexpr long long kFillSeconds = 10;

// The part of a multipart body that carries the form token.
inline std::string TokenPart(const std::string& token) {
  return std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\n" +
         token + "\r\n";
}

// The request with the token's part in front of its body, as the form's
// first field. A length that the request sets itself counts the part too,
// unless it is 0 or not a number: such a request is about its length.
inline Request WithToken(Request request, const std::string& token) {
  const std::string part = TokenPart(token);
  request.body = part + request.body;
  if (request.contentLength) {
    const std::string& length = *request.contentLength;
    const bool number = !length.empty() && length.find_first_not_of("0123456789") == std::string::npos;
    if (number && length != "0") {
      request.contentLength = std::to_string(std::stoull(length) + part.size());
    }
  }
  return request;
}

struct SignedBook {
  // settings: the settings file's text, "\n" for its line ends.
  explicit SignedBook(const std::string& settings = "", int entries = 3) {
    box.writeFile("Family.dat", BookOf(entries));
    box.writeFile("Vellumo.ini", Ini(settings));
  }
  // The form token on the page that the request's query shows, loaded by
  // the request's client kFillSeconds before the request's moment. (Loading
  // the page does what a view does: a book without entries gets its welcome
  // record.)
  std::string token(const Request& request) const {
    Request view;
    view.query = request.query;
    view.remoteAddr = request.remoteAddr;
    view.host = request.host;
    view.userAgent = request.userAgent;
    view.env = request.env;
    if (request.now) view.now = std::to_string(std::stoll(*request.now) - kFillSeconds);
    return TokenOn(box.run(view).body);
  }
  // The request as a browser sends it: with the token of the page loaded
  // before it.
  Response run(const Request& request) const { return box.run(WithToken(request, token(request))); }
  Response post(const std::vector<FormField>& fields, const std::string& address = kVisitor) const {
    return run(FormPost(fields, address));
  }
  // Where an answer sent the browser on to (its 303's Location), fetched as
  // the browser does; the answer itself when it sent it nowhere.
  Response follow(const Response& answer, const std::string& address = kVisitor) const {
    const std::string location = LocationOf(answer);
    if (location.empty()) return answer;
    Request r;
    r.query = location.substr(location.find('?') + 1);
    r.remoteAddr = address;
    return box.run(r);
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

// The post ledger as it stands: the name and the bytes of each file in its
// folder that holds lines (the lock files hold none), in the order of their
// names.
inline std::string LedgerFiles(const Sandbox& box) {
  std::string all;
  for (const std::string& name : box.files()) {
    const std::string bytes = box.readFile(name);
    if (name.rfind("Vellumo-posts/", 0) == 0 && !bytes.empty()) all += name + "\n" + bytes;
  }
  return all;
}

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
