#pragma once
// JSON of exactly one shape: an array of flat objects whose values are all
// texts, [{"key": "value", ...}, ...]. That is what a book's export holds,
// and all that its import needs to read back; anything else (numbers, null,
// nested objects or arrays) is refused with a message that says so, rather
// than half understood.
//
// Texts are UTF-8 on both sides (JSON allows nothing else); converting them
// to and from the stored windows-1252 is the caller's business.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumo {

struct FlatJsonObject {
  std::vector<std::pair<std::string, std::string>> members;  // in the order written
  int line = 0;                                              // where its "{" stands
};

struct FlatJsonError {
  int entry = 0;  // the object at fault, counted from 1; 0 outside any object
  int line = 0;   // the line at fault, counted from 1
  std::string message;
};

// Reads the whole text. True with every object; false with the first fault
// and objects unspecified. A UTF-8 byte order mark at the start is allowed.
bool ReadFlatJsonArray(std::string_view text, std::vector<FlatJsonObject>& objects,
                       FlatJsonError& error);

// The UTF-8 text as a JSON string, quotes included. Every control character
// is escaped (the C0 ones, DEL and the C1 ones), and so are U+2028 and
// U+2029, which some JavaScript readers take for line ends; the rest is
// written as it is.
std::string JsonString(std::string_view utf8);

}  // namespace vellumo
