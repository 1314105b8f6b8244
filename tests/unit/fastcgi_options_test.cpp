/*
 * Checks ParseFastCgiOptions against command lines built by Parse, which puts a program path in
 * front of the given words and gathers the ok flag, the options and the problem text into one
 * value. The tables cover values given apart or after an equals sign, the defaults, the caps that
 * large numbers are cut to, and the exact message for each refused line.
 */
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

// words is taken by value, so the char pointers pushed into argv point into this function's own
// strings, which stay alive until ParseFastCgiOptions returns.
Parsed Parse(std::vector<std::string> words) {
  // Fills argv[0] with a program path so the options start at index 1, as they do when the program
  // is run.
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
  // Each row gives the words, then the expected address, worker count and max requests; 0 is what
  // the rows expect for workers and requests when the option is absent, and also when max-requests
  // is given as 0.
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

TEST(ParseFastCgiOptions, TakesTheCapOfExtraWorkersAndTheDeadlines) {
  const Parsed defaults = Parse({});
  ASSERT_TRUE(defaults.ok);
  EXPECT_EQ(defaults.options.maxWorkers, 0);  // four times the pool
  EXPECT_EQ(defaults.options.paramsSeconds, 10);
  EXPECT_EQ(defaults.options.bodySeconds, 60);
  // Mixes the apart form and the equals form on one line, so both are shown to work for these
  // three options.
  const Parsed given =
      Parse({"--max-workers", "12", "--params-timeout=5", "--body-timeout", "300"});
  ASSERT_TRUE(given.ok) << given.problem;
  EXPECT_EQ(given.options.maxWorkers, 12);
  EXPECT_EQ(given.options.paramsSeconds, 5);
  EXPECT_EQ(given.options.bodySeconds, 300);
  // More than the pool can ever hold is cut to that.
  EXPECT_EQ(Parse({"--max-workers", "99999"}).options.maxWorkers, 1024);
  // The body deadline is cut to 3600 seconds, the same top end that the refusal message for a bad
  // timeout names.
  EXPECT_EQ(Parse({"--body-timeout", "99999"}).options.bodySeconds, 3600);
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
      {{"--max-workers", "0"}, "--max-workers needs a number from 1"},
      {{"--params-timeout", "0"}, "--params-timeout needs a number of seconds from 1 to 3600"},
      {{"--body-timeout", "1.5"}, "--body-timeout needs a number of seconds from 1 to 3600"},
      {{"--export", "Family"}, "unknown option --export"},
      {{"help"}, "unknown option help"},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.words);
    // The expected problem text is streamed as the failure note, so a row that parses when it
    // should not says which row it was.
    EXPECT_FALSE(parsed.ok) << c.problem;
    EXPECT_EQ(parsed.problem, c.problem);
  }
}

}  // namespace
}  // namespace vellumo
