#pragma once
// Escaping UTF-8 texts for HTML pages and XML documents. Characters pass
// through as they are: a page or feed that declares UTF-8 needs no reference
// for a character past ASCII, and writing one per byte would show each byte
// of a character as a character of its own. Only what would end a text or
// an attribute is written as a reference, and a byte that begins no
// well-formed character becomes U+FFFD, so the output is always well-formed.
//
// These take the place of the windows-1252 ones for UTF-8 texts:
// HtmlEscape (text/text.h) passes every byte through, right for well-formed
// UTF-8 but not for malformed bytes; XmlText (render/atom_feed.h) converts
// from windows-1252 and would turn each byte of a UTF-8 character into a
// character; the contact row's references (render/entry_format.cpp) number
// each byte by windows-1252 and would break every character past ASCII.
#include <string>
#include <string_view>

namespace vellumo {

// "<", ">", "&" and the double quote as references, as HtmlEscape writes
// them.
std::string HtmlEscapeUtf8(std::string_view utf8);

// The same for XML 1.0 character data and attribute values, leaving out the
// characters XML 1.0 does not allow: the C0 controls other than TAB, LF and
// CR, and U+FFFE and U+FFFF.
std::string XmlEscapeUtf8(std::string_view utf8);

// Every character as a decimal reference ("a@b" as "&#97;&#64;&#98;"), for
// an address that page scrapers should not find as text.
std::string CharacterReferencesUtf8(std::string_view utf8);

}  // namespace vellumo
