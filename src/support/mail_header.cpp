#include "support/mail_header.h"

#include <sodium.h>

#include "text/utf8.h"

namespace vellumo {
namespace {

constexpr std::string_view kWordStart = "=?UTF-8?B?";
constexpr std::string_view kWordEnd = "?=";
// Base64 turns 3 bytes into 4 characters; what fits between the word's
// start and end, in whole groups of three bytes.
constexpr std::size_t kBytesPerWord =
    (kMaxEncodedWord - kWordStart.size() - kWordEnd.size()) / 4 * 3;

bool IsPlainHeaderText(std::string_view text) {
  for (char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  std::string encoded(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL),
                      '\0');
  sodium_bin2base64(encoded.data(), encoded.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.size() - 1);  // the terminating NUL
  return encoded;
}

}  // namespace

std::string HeaderText(std::string_view utf8) {
  if (IsPlainHeaderText(utf8)) return std::string(utf8);
  std::string words;
  std::string_view rest = utf8;
  while (!rest.empty()) {
    // Whole characters only: a reader decodes each word on its own.
    std::string_view piece = PrefixOfBytes(rest, kBytesPerWord, CutAt::kCharacter);
    if (piece.empty()) piece = rest.substr(0, std::min(rest.size(), kBytesPerWord));
    if (!words.empty()) words += ' ';
    words += kWordStart;
    words += Base64(piece);
    words += kWordEnd;
    rest.remove_prefix(piece.size());
  }
  return words;
}

}  // namespace vellumo
