// Erasing one person: which texts name a person, which entries are theirs,
// and how their address disappears from a log line.
#include "store/erasure.h"

#include <gtest/gtest.h>

#include "record_fixture.h"

namespace vellumo {
namespace {

// Each typed text is read as an erasure target. Surrounding blanks go, an email keeps its case,
// and IPv6 comes back compressed and lower case, with a mapped IPv4 address as plain IPv4.
// Partial, wildcard, ranged or malformed input gives no target.
TEST(Erasure, WhatTheAdministratorTypes) {
  struct Case {
    const char* typed;
    const char* text;  // nullptr: not a person's address
    bool isEmail;
  };
  const Case cases[] = {
      {"  ann@example.org \n", "ann@example.org", true},
      {"Ann@Example.ORG", "Ann@Example.ORG", true},
      {"10.0.0.9", "10.0.0.9", false},
      {"2001:DB8:0:0:0:0:0:1", "2001:db8::1", false},
      {"::ffff:10.0.0.9", "10.0.0.9", false},
      {"", nullptr, false},
      {"10.0.0", nullptr, false},
      {"10.0.0.256", nullptr, false},
      {"10..0.9", nullptr, false},
      {"10.0.*.*", nullptr, false},
      {"2001:db8::/64", nullptr, false},
      {"ann smith@example.org", nullptr, false},
      {"<script>@x", nullptr, false},
  };
  for (const Case& c : cases) {
    const std::optional<ErasureTarget> target = ReadErasureTarget(c.typed);
    // A wrong presence stops this case before the target is read; an absent target has nothing
    // more to check.
    ASSERT_EQ(target.has_value(), c.text != nullptr) << c.typed;
    if (!target) continue;
    EXPECT_EQ(target->text, c.text) << c.typed;
    EXPECT_EQ(target->isEmail, c.isEmail) << c.typed;
  }
}

// Emails match without regard to case, and the stored IP matches once normalized. The entry's
// email is kept cut to 30 characters, so a typed address that differs only past that point still
// matches.
TEST(Erasure, AnEntryIsTheirsByEmailOrAddress) {
  EntryRecord entry = SampleRecord("Ann");
  SetField(entry.email, "Ann@Example.org");
  SetField(entry.ip, "::FFFF:10.0.0.9");
  const std::string longEmail = "a.very.long.name.indeed@example.org";  // kept cut to 30
  EntryRecord cut = SampleRecord("Bea");
  SetField(cut.email, longEmail);
  struct Case {
    const EntryRecord* entry;
    const char* typed;
    bool theirs;
  };
  const Case cases[] = {
      {&entry, "ann@example.ORG", true},   {&entry, "10.0.0.9", true},
      {&entry, "10.0.0.90", false},        {&entry, "bob@example.org", false},
      {&cut, longEmail.c_str(), true},     {&cut, "a.very.long.name.indeed@example.com", true},
      {&cut, "a.very.long.name@example.org", false},
  };
  for (const Case& c : cases) {
    // Every typed text here reads as a target, so the dereference always has a value.
    EXPECT_EQ(EntryBelongsTo(*c.entry, *ReadErasureTarget(c.typed)), c.theirs) << c.typed;
  }
}

// Whole mentions become "(erased)", whatever way they are spelled: another IPv6 form, inside
// brackets, or an email in other case. A longer address that only contains the typed one is left
// alone.
TEST(Erasure, MentionsInALogLineBecomeTheMark) {
  struct Case {
    const char* typed;
    const char* line;
    const char* marked;
    int count;
  };
  const Case cases[] = {
      {"10.0.0.9", "\"2011/06/01\",\"14:03:09\",\"10.0.0.9\",\"New-Entry\",\"-\"\r\n",
       "\"2011/06/01\",\"14:03:09\",\"(erased)\",\"New-Entry\",\"-\"\r\n", 1},
      // Another address that begins or ends the same way stays.
      {"10.0.0.9", "\"10.0.0.91\",\"110.0.0.9\",\"10.0.0.9\"",
       "\"10.0.0.91\",\"110.0.0.9\",\"(erased)\"", 1},
      {"2001:db8::1", "\"2001:0DB8:0:0::1\",\"[2001:db8::1]:443\",\"2001:db8::10\"",
       "\"(erased)\",\"[(erased)]:443\",\"2001:db8::10\"", 2},
      {"ann@example.org", "\"POST: Blocked\",\"ANN@example.org <ann@example.org>\"",
       "\"POST: Blocked\",\"(erased) <(erased)>\"", 2},
      {"ann@example.org", "\"joann@example.org\"", "\"joann@example.org\"", 0},
  };
  for (const Case& c : cases) {
    // Starting at -1 shows that MarkMentions sets the count even when nothing is marked.
    int count = -1;
    EXPECT_EQ(MarkMentions(c.line, *ReadErasureTarget(c.typed), count), c.marked) << c.line;
    EXPECT_EQ(count, c.count) << c.line;
  }
}

}  // namespace
}  // namespace vellumo
