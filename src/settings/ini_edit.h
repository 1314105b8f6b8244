#pragma once
// The settings writer's editing of a file's bytes, apart from the file
// mechanics so that it can be tested on its own. One write sets, adds or
// deletes one key, or deletes one section; every other line stays byte for
// byte as it was. Lines the writer adds end in "\r\n". A last line without
// an LF is ended with "\r\n" before a line is added after it, the spaces
// and CRs the reader cleans off its end dropped, so it reads as before.
#include <string>
#include <string_view>

namespace vellumo {

// Whether a write of this section, key and value can be made without breaking
// the file's structure. A CR, LF or NUL anywhere would start or end a line,
// an "=" in a key would end the key early, a key starting with "[" would end
// its section, a "]" in a section name would end the header early. A key or
// section so long that its "=" or "]" falls past the reader's 255-character
// piece could never be read back. Neither could a section name with a space
// at either end (the reader trims the name in the header, not the name asked
// for) or a key with a space in front (the reader drops it from the line):
// each write of one would add it to the file once more. The value does not
// count when the key is empty, because then the whole section goes.
bool IsWritableIniEntry(std::string_view section, std::string_view key, std::string_view value);

// The file's bytes after one write:
// - key and value non-empty: the first line of the key in the first section
//   of that name is replaced in place, or the key is added after the last
//   non-blank line of that section, or the section is added at the end of
//   the file with the key;
// - key non-empty, value empty: every line of the key in the first section of
//   that name goes, so that the key then reads as missing;
// - key empty: every section of that name goes, header and lines.
// The written line "key=value" is cut to 255 characters: the reader would
// stop there and take the rest for a line of its own.
// The entry must satisfy IsWritableIniEntry and the section be non-empty.
std::string EditIniText(std::string_view bytes, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace vellumo
