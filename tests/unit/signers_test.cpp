// The signer index: made from the log the first time it is asked, kept up by
// appends, grown when half full, made again when it is of another log, and
// right about entries a reader finds past it.
#include "store/signers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "store/book_log.h"
#include "store/compaction.h"

namespace vellumo {
namespace {

using std::string;

// Only the address and email differ from the sample entry, and these are the fields the index is
// keyed on.
Entry Signer(const string& address, const string& email) {
  Entry entry = SampleEntry("s");
  entry.address = address;
  entry.email = email;
  return entry;
}

struct Signers : BookFixture {
  // Every lookup must end kDone, so a lookup that fails counts against the test even when it
  // reports the signer unknown.
  bool Known(const string& address, const string& email) const {
    const SignerFound found = FindSigner(paths, options, address, email);
    EXPECT_EQ(found.status, StoreStatus::kDone);
    return found.known;
  }
};

TEST(Signers, KnownByTheAddressOrTheEmail) {
  Signers book;
  AppendCurrent(book.paths, book.options,
                {Signer("192.0.2.7", ""), Signer("2001:db8:1:2::5", "Ann@Example.org"),
                 Signer("::ffff:198.51.100.9", "")});
  // No lookup has run yet; after the loop, the file exists.
  EXPECT_FALSE(book.box.names().count("family.signers"));
  struct Case {
    const char* address;
    const char* email;
    bool known;
  };
  // IPv6 addresses match by their first 64 bits, a v4-mapped address matches its plain IPv4 form,
  // email matches ignore case, and an empty address with an empty email never matches.
  const Case cases[] = {
      {"192.0.2.7", "", true},
      {"192.0.2.8", "", false},
      {"2001:db8:1:2::99", "", true},  // the same /64
      {"2001:db8:1:2:0:0:0:5", "", true},
      {"2001:db8:1:3::5", "", false},
      {"198.51.100.9", "", true},      // the mapped address as its IPv4 one
      {"203.0.113.1", "ann@example.ORG", true},
      {"203.0.113.1", "bob@example.org", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(book.Known(c.address, c.email), c.known) << c.address << " " << c.email;
  }
  EXPECT_TRUE(book.box.names().count("family.signers"));
}

TEST(Signers, KeptUpByAppendsAndNotForgottenByDeletions) {
  Signers book;
  book.Append({"a"});
  EXPECT_FALSE(book.Known("198.51.100.1", ""));
  // The first lookup has already made the index, so what follows checks how an append changes an
  // existing file.
  const string before = book.box.read("family.signers");
  AppendCurrent(book.paths, book.options, {Signer("198.51.100.1", "")});
  EXPECT_EQ(book.box.read("family.signers").size(), before.size()) << "kept up, not made again";
  EXPECT_NE(book.box.read("family.signers"), before);
  EXPECT_TRUE(book.Known("198.51.100.1", ""));
  const Entry entry = book.All().back();
  // Deleting the signer's only entry does not make the signer unknown again.
  DeleteCurrent(book.paths, book.options, {EntryRef{entry.number, entry.identity}});
  EXPECT_TRUE(book.Known("198.51.100.1", ""));
  CompactCurrent(book.paths, book.options);
  EXPECT_TRUE(book.Known("198.51.100.1", "")) << "carried over by a compaction";
}

TEST(Signers, GrowsWhenHalfFull) {
  Signers book;
  book.Append({"a"});
  EXPECT_FALSE(book.Known("10.0.0.1", ""));
  const std::size_t small = book.box.read("family.signers").size();
  std::vector<Entry> many;
  for (int n = 0; n < 300; ++n) {  // 600 keys: more than half of the first 1024 cells
    many.push_back(Signer("10.0." + std::to_string(n / 256) + "." + std::to_string(n % 256),
                          "e" + std::to_string(n) + "@example.org"));
  }
  // The first batch brings 400 keys, under half of 1024 cells; the second takes the count to 600,
  // so growing happens inside a later append and not in a rebuild.
  AppendCurrent(book.paths, book.options, std::vector<Entry>(many.begin(), many.begin() + 200));
  AppendCurrent(book.paths, book.options, std::vector<Entry>(many.begin() + 200, many.end()));
  EXPECT_GT(book.box.read("family.signers").size(), small);
  for (int n : {0, 199, 299}) {
    EXPECT_TRUE(book.Known("", "e" + std::to_string(n) + "@example.org")) << n;
  }
  // Neither the address nor the email was ever appended, so even the grown table must say no.
  EXPECT_FALSE(book.Known("10.0.9.9", "e300@example.org"));
}

TEST(Signers, FindsEntriesPastTheIndexAndMakesAForeignOneAgain) {
  Signers book;
  book.Append({"a"});
  EXPECT_FALSE(book.Known("203.0.113.5", ""));
  // BookFile writes straight to the log, so the index never hears of this entry; the lookup has to
  // read the log past the index's end.
  Entry late = Signer("203.0.113.5", "");
  late.identity = "ff";
  {
    const BookFile log(book.paths.log, BookFile::Mode::kAppend);
    long long end = 0;
    log.Append(EntryFrame(late, 2), end);
  }
  EXPECT_TRUE(book.Known("203.0.113.5", "")) << "read from the log past the index";
  string signers = book.box.read("family.signers");
  // After this byte changes, the index looks as if it belongs to another log, so the next lookup
  // builds it again and byte 20 returns to its own value.
  signers[20] = static_cast<char>(signers[20] ^ 1);  // another generation
  book.box.write("family.signers", signers);
  EXPECT_TRUE(book.Known("203.0.113.5", ""));
  EXPECT_NE(book.box.read("family.signers")[20], signers[20]);
}

}  // namespace
}  // namespace vellumo
