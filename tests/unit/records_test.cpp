#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "platform/files.h"
#include "record_fixture.h"
#include "scratch_dir.h"
#include "settings/ini.h"
#include "store/book_store.h"
#include "store/records.h"

namespace vellumo {
namespace {

using std::string;

const TimeValue kEntryTime = MakeTimeValue(2011, 6, 5, 14, 3, 9);

string Bytes(const EntryRecord& record, std::size_t offset, std::size_t width) {
  return string(RecordBytes(record).substr(offset, width));
}

// Full-width values have no terminator: the fields follow one another
// directly, and only the widths tell them apart.
TEST(Records, FieldsLieAtTheirOffsetsCutToTheirWidths) {
  EntryFields fields;
  fields.ip = "203.0.113.200";
  fields.name = string(30, 'N');
  fields.email = string(31, 'e');
  fields.message = string(5000, 'm');
  EntryRecord record = BuildEntryRecord(kEntryTime, fields);

  EXPECT_EQ(Bytes(record, 0, 33), "05/06/201114:03:09203.0.113.200" + string(2, '\0'));
  EXPECT_EQ(Bytes(record, 33, 60), string(30, 'N') + string(30, 'e'));
  EXPECT_EQ(Bytes(record, 93, 4096), string(4096, 'm'));
  EXPECT_EQ(Bytes(record, 4189, 46), "--" + string(44, '\0'));

  EXPECT_EQ(FieldText(record.date), "05/06/2011");
  EXPECT_EQ(FieldText(record.time), "14:03:09");
  EXPECT_EQ(FieldText(record.ip), "203.0.113.200");
  EXPECT_EQ(FieldText(record.name), string(30, 'N'));
  EXPECT_EQ(FieldText(record.email), string(30, 'e'));
  EXPECT_EQ(FieldText(record.message).size(), 4096u);
  EXPECT_EQ(FieldText(record.geo_code), "--");
  EXPECT_EQ(FieldText(record.geo_name), "");
  EXPECT_FALSE(IsEmptyRecord(record));
}

TEST(Records, CountryFields) {
  struct Case {
    string code, name, storedCode, storedName;
  };
  const Case cases[] = {
      {"DE", "Germany", "DE", "Germany"},
      {"DEU", "Germany", "DE", "Germany"},
      {"", "Germany", "--", ""},  // a name without a code is not kept
      {"DE", "", "DE", ""},
      {"FR", string(50, 'F'), "FR", string(44, 'F')},
  };
  for (const Case& c : cases) {
    EntryFields fields;
    fields.countryCode = c.code;
    fields.countryName = c.name;
    EntryRecord record = BuildEntryRecord(kEntryTime, fields);
    EXPECT_EQ(FieldText(record.geo_code), c.storedCode) << c.code;
    EXPECT_EQ(FieldText(record.geo_name), c.storedName) << c.code;
  }
}

// Records written by someone else: no NUL anywhere, or a NUL date over
// leftover bytes.
TEST(Records, ForeignBytesReadByWidth) {
  EntryRecord full;
  string(kRecordSize, '\xFF').copy(RecordBytes(full), kRecordSize);
  EXPECT_EQ(FieldText(full.date), string(10, '\xFF'));
  EXPECT_EQ(FieldText(full.name), string(30, '\xFF'));
  EXPECT_EQ(FieldText(full.message), string(4096, '\xFF'));
  EXPECT_EQ(FieldText(full.geo_name), string(44, '\xFF'));
  EXPECT_FALSE(IsEmptyRecord(full));

  full.date[0] = '\0';
  EXPECT_TRUE(IsEmptyRecord(full));
  EXPECT_TRUE(IsEmptyRecord(EntryRecord{}));
}

// The whole address comes back from the record, and a reader of the old
// layout (the ip field, the message up to its NUL) sees the address or its
// plainly cut form, and the message as posted.
TEST(Records, TheWholeAddressComesBack) {
  struct Case {
    string address;
    string message;
    string ipField;      // what a reader of the old layout sees
    string fullAddress;  // what EntryAddress gives
  };
  const string longest = "2001:0db8:85a3:0000:0000:8a2e:0370:7334";  // 39 characters
  const string mapped = "0000:0000:0000:0000:0000:ffff:255.255.255.255";  // 45
  const string roomy(kMessageRoomForAddress, 'r');
  const string full(kMessageWidth, 'f');
  const Case cases[] = {
      {"203.0.113.200", "Hello", "203.0.113.200", "203.0.113.200"},
      {"2001:db8::1", "Hello", "2001:db8::1", "2001:db8::1"},
      {longest, "Hello", "2001:db8:85a3..", longest},
      {mapped, "Hello", "255.255.255.255", mapped},
      {longest, roomy, "2001:db8:85a3..", longest},  // the longest message with room
      {longest, roomy + "r", "2001:db8:85a3..", "2001:db8:85a3.."},
      {longest, full, "2001:db8:85a3..", "2001:db8:85a3.."},  // a full message: the cut form
      {mapped, full, "255.255.255.255", "255.255.255.255"},
  };
  for (const Case& c : cases) {
    EntryFields fields;
    fields.ip = c.address;
    fields.message = c.message;
    const EntryRecord record = BuildEntryRecord(kEntryTime, fields);
    const string label = c.address + " with a message of " + std::to_string(c.message.size());
    EXPECT_EQ(FieldText(record.ip), c.ipField) << label;
    EXPECT_EQ(FieldText(record.message), c.message) << label;
    EXPECT_EQ(EntryAddress(record), c.fullAddress) << label;
    // The other fields stay where they were.
    EXPECT_EQ(Bytes(record, 0, 18), "05/06/201114:03:09") << label;
    EXPECT_EQ(Bytes(record, 4189, 2), "--") << label;
  }
}

// The tail counts only while it agrees with the ip field, and a later
// message or address keeps the two in step.
TEST(Records, TheAddressTailFollowsTheIpField) {
  EntryFields fields;
  fields.ip = "2001:db8:85a3:0:0:8a2e:370:7334";
  fields.message = "Hello";
  EntryRecord record = BuildEntryRecord(kEntryTime, fields);

  EntryRecord edited = record;
  SetField(edited.ip, "192.0.2.1");  // changed by some other program
  EXPECT_EQ(EntryAddress(edited), "192.0.2.1");

  EntryRecord shorter = record;
  SetEntryAddress(shorter, "10.0.0.1");
  EXPECT_EQ(EntryAddress(shorter), "10.0.0.1");
  EXPECT_EQ(Bytes(shorter, 93 + kMessageRoomForAddress, kAddressTailSize),
            string(kAddressTailSize, '\0'));

  SetEntryMessage(record, "Hello again");
  EXPECT_EQ(EntryAddress(record), fields.ip);
  SetEntryMessage(record, string(kMessageWidth, 'm'));
  EXPECT_EQ(EntryAddress(record), "2001:db8:85a3..");
  EXPECT_EQ(FieldText(record.message), string(kMessageWidth, 'm'));
}

// The count is the file's length in whole records; any other length is odd.
TEST(Records, TheCountFollowsTheFileLength) {
  struct Case {
    std::optional<std::size_t> length;  // nothing: no file
    int count;
    bool odd;
  };
  const Case cases[] = {
      {3 * kRecordSize, 3, false}, {0, 0, false},          {std::nullopt, 0, false},
      {kOldRecordSize, 0, true},  {2 * kRecordSize + 1, 2, true},
  };
  for (const Case& c : cases) {
    ScratchDir box;
    if (c.length) box.write("Family.dat", string(*c.length, 'x'));
    const BookCount counted = BookStore(box.path("Family.dat"), false).Count();
    EXPECT_EQ(counted.count, c.count) << c.length.value_or(-1);
    EXPECT_EQ(counted.oddSize, c.odd) << c.length.value_or(-1);
    EXPECT_EQ(counted.missing, !c.length) << c.length.value_or(-1);
  }
}

TEST(Records, AppendCreatesTheFileAndSaysWhereEachLanded) {
  ScratchDir box;
  const BookStore store(box.path("Family.dat"), false);
  EntryFields fields;
  fields.ip = "10.1.2.3";
  fields.name = "Ann";
  fields.message = "Hello";
  EXPECT_EQ(store.Append(BuildEntryRecord(kEntryTime, fields)).number, 1);
  fields.name = "Bob";
  EXPECT_EQ(store.Append(BuildEntryRecord(kEntryTime, fields)).number, 2);
  EXPECT_EQ(NamesIn(box.read("Family.dat")), (std::vector<string>{"Ann", "Bob"}));
  EXPECT_EQ(box.read("Family.dat").size(), 2 * kRecordSize);
}

TEST(Records, AFailedAppendChangesNothing) {
  ScratchDir box;
  EXPECT_NE(BookStore(box.dir(), false).Append(SampleRecord("a")).status, StoreStatus::kDone);
  EXPECT_NE(BookStore(box.path("no/Family.dat"), false).Append(SampleRecord("a")).status,
            StoreStatus::kDone);
  EXPECT_EQ(box.names().size(), 0u);
}

// A disk that fills up in the middle of a record: the part that landed is
// taken off again, so the file keeps whole records and never looks torn,
// and the failure is told as a full disk.
TEST(Records, ARecordCutByAFullDiskIsTakenBack) {
  ScratchDir box;
  box.write("Family.dat", DataFileOf({"a", "b"}));
  int status = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2 * kRecordSize + 100, 2 * kRecordSize + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const Appended appended = BookStore(box.path("Family.dat"), false).Append(SampleRecord("c"));
    return appended.status == StoreStatus::kNoSpace ? 0 : 1;
  });
  EXPECT_EQ(status, 0) << "the append should fail as a full disk";
  EXPECT_EQ(box.read("Family.dat"), DataFileOf({"a", "b"}));
}

// Many posts at the same moment: every record lands whole, none is lost.
TEST(Records, ConcurrentAppendsLandWhole) {
  ScratchDir box;
  const string data = box.path("Family.dat");
  constexpr int kPosters = 20;
  constexpr int kPosts = 50;
  std::vector<int> statuses = RunTogether(kPosters, [&](int p) {
    const BookStore store(data, false);
    for (int i = 0; i < kPosts; ++i) {
      EntryFields fields;
      fields.name = "p" + std::to_string(p) + "-" + std::to_string(i);
      // A message of one repeated letter shows any record torn by another.
      fields.message = string(kMessageWidth, static_cast<char>('A' + (p + i) % 26));
      if (store.Append(BuildEntryRecord(kEntryTime, fields)).status != StoreStatus::kDone) {
        return 1;
      }
    }
    return 0;
  });
  EXPECT_EQ(statuses, std::vector<int>(kPosters, 0));

  const string bytes = box.read("Family.dat");
  ASSERT_EQ(bytes.size(), kPosters * kPosts * kRecordSize);
  std::set<string> names;
  for (std::size_t at = 0; at < bytes.size(); at += kRecordSize) {
    EntryRecord record;
    bytes.copy(RecordBytes(record), kRecordSize, at);
    string name(FieldText(record.name));
    int p = std::stoi(name.substr(1));
    int i = std::stoi(name.substr(name.find('-') + 1));
    const char letter = static_cast<char>('A' + (p + i) % 26);
    ASSERT_EQ(FieldText(record.message), string(kMessageWidth, letter)) << name;
    ASSERT_EQ(FieldText(record.date), "05/06/2011") << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kPosters * kPosts));
}

}  // namespace
}  // namespace vellumo
