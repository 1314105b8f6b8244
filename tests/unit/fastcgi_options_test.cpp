#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fastcgi.h"

namespace vellumo {
namespace {

struct Parsed {
  bool ok = false;
  FastCgiOptions options;
  std::string problem;
};

Parsed Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "/var/lib/vellumo/Vellumo");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  Parsed parsed;
  parsed.ok = ParseFastCgiOptions(static_cast<int>(argv.size()), argv.data(), parsed.options,
                                  parsed.problem);
  return parsed;
}

TEST(ParseFastCgiOptions, TakesEachOptionWithItsValueApartOrAfterAnEqualsSign) {
  struct Case {
    std::vector<std::string> words;
    std::string address;
    int workers;
    long maxRequests;
  };
  const Case cases[] = {
      {{}, "", 0, 0},
      {{"--fastcgi", "/run/vellumo/vellumo.sock"}, "/run/vellumo/vellumo.sock", 0, 0},
      {{"--fastcgi=127.0.0.1:9000", "--workers=3"}, "127.0.0.1:9000", 3, 0},
      {{"--workers", "8", "--max-requests", "500", "--fastcgi", "[::1]:9000"}, "[::1]:9000", 8, 500},
      // More workers than the pool holds are cut to its size.
      {{"--workers", "100000"}, "", 256, 0},
      {{"--max-requests", "0"}, "", 0, 0},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    ASSERT_TRUE(parsed.ok) << parsed.problem;
    EXPECT_EQ(parsed.options.address, c.address);
    EXPECT_EQ(parsed.options.workers, c.workers);
    EXPECT_EQ(parsed.options.maxRequestsPerWorker, c.maxRequests);
  }
}

TEST(ParseFastCgiOptions, RefusesUnknownOptionsAndMissingOrBadValues) {
  struct Case {
    std::vector<std::string> words;
    std::string problem;
  };
  const Case cases[] = {
      {{"--fastcgi"}, "--fastcgi needs a socket path or ADDRESS:PORT"},
      {{"--fastcgi="}, "--fastcgi needs a socket path or ADDRESS:PORT"},
      {{"--workers", "0"}, "--workers needs a number from 1"},
      {{"--workers", "-2"}, "--workers needs a number from 1"},
      {{"--workers", "2x"}, "--workers needs a number from 1"},
      {{"--max-requests"}, "--max-requests needs a number"},
      {{"--export", "Family"}, "unknown option --export"},
      {{"help"}, "unknown option help"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    EXPECT_FALSE(parsed.ok) << c.problem;
    EXPECT_EQ(parsed.problem, c.problem);
  }
}

}  // namespace
}  // namespace vellumo
