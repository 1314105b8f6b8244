#include "support/mail_header.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

#include "text/utf8.h"

namespace vellumo {
namespace {

struct HeaderCase {
  const char* text;
  const char* header;
};

TEST(MailHeader, PlainAsciiStaysAndOtherTextBecomesEncodedWords) {
  const HeaderCase cases[] = {
      {"Anna Smith", "Anna Smith"},
      {"", ""},
      {"Иван", "=?UTF-8?B?0JjQstCw0L0=?="},
      {"Jörg", "=?UTF-8?B?SsO2cmc=?="},
      // A control character is no header text either.
      {"a\tb", "=?UTF-8?B?YQli?="},
  };
  for (const HeaderCase& c : cases) EXPECT_EQ(HeaderText(c.text), c.header) << c.text;
}

std::string DecodeWord(const std::string& word) {
  const std::string start = "=?UTF-8?B?";
  EXPECT_EQ(word.compare(0, start.size(), start), 0) << word;
  EXPECT_EQ(word.substr(word.size() - 2), "?=") << word;
  const std::string base64 = word.substr(start.size(), word.size() - start.size() - 2);
  std::string bytes(base64.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                              base64.c_str(), base64.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(length);
  return bytes;
}

// A long name in a script of three-byte characters, with emoji of four bytes
// that must not be split between two words.
TEST(MailHeader, LongTextSplitsIntoShortWordsOfWholeCharacters) {
  std::string name;
  for (int i = 0; i < 12; ++i) name += "王小明\xF0\x9F\x98\x80";
  const std::string header = HeaderText(name);
  std::vector<std::string> words;
  std::size_t from = 0;
  while (from <= header.size()) {
    const std::size_t space = std::min(header.find(' ', from), header.size());
    words.push_back(header.substr(from, space - from));
    from = space + 1;
  }
  ASSERT_GT(words.size(), 1u);
  std::string joined;
  for (const std::string& word : words) {
    EXPECT_LE(word.size(), kMaxEncodedWord) << word;
    const std::string piece = DecodeWord(word);
    // Each piece is whole characters on its own.
    EXPECT_FALSE(piece.empty());
    EXPECT_TRUE(IsWellFormedUtf8(piece)) << word;
    joined += piece;
  }
  EXPECT_EQ(joined, name);
}

}  // namespace
}  // namespace vellumo
