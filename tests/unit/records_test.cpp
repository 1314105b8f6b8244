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

TEST(Records, CountRecordsFollowsTheFileLength) {
  struct Case {
    std::optional<std::size_t> length;  // nothing: no file
    int cached;
    int result;
    int count;
  };
  const Case cases[] = {
      {3 * kRecordSize, 0, 1, 3},
      {3 * kRecordSize, 3, 0, 3},
      {3 * kRecordSize, 9, 1, 3},
      {0, 7, 0, 7},
      {std::nullopt, 7, 0, 7},
      {kOldRecordSize, 7, -1, 7},
      {2 * kRecordSize + 1, 2, -1, 2},
  };
  for (const Case& c : cases) {
    ScratchDir box;
    if (c.length) box.write("Family.dat", string(*c.length, 'x'));
    int count = c.cached;
    EXPECT_EQ(CountRecords(box.path("Family.dat"), count), c.result) << c.length.value_or(-1);
    EXPECT_EQ(count, c.count) << c.length.value_or(-1);
  }
  ScratchDir box;
  int count = 4;
  EXPECT_EQ(CountRecords(box.dir(), count), 0);
  EXPECT_EQ(count, 4);
}

TEST(Records, AnUnreadableDataFileLeavesTheCount) {
  ScratchDir box;
  box.write("Family.dat", DataFileOf({"a", "b"}));
  chmod(box.path("Family.dat").c_str(), 0);
  chmod(box.dir().c_str(), 0755);
  int status = RunInChild([&] {
    if (!BecomeOrdinaryUser()) return 2;
    if (FileExists(box.path("Family.dat")) && std::fopen(box.path("Family.dat").c_str(), "rb")) {
      return 3;
    }
    int count = 5;
    return CountRecords(box.path("Family.dat"), count) == 0 && count == 5 ? 0 : 1;
  });
  if (status == 2 || status == 3) GTEST_SKIP() << "no user here lacks the right to read";
  EXPECT_EQ(status, 0);
}

TEST(Records, ReadRecordSeeksByNumber) {
  ScratchDir box;
  std::vector<string> names;
  for (int i = 1; i <= 10; ++i) names.push_back("n" + std::to_string(i));
  const string tail(RecordBytes(SampleRecord("tail")).substr(0, 40));
  box.write("Family.dat", DataFileOf(names) + tail);
  FileHandle file = OpenFileForReading(box.path("Family.dat"));
  ASSERT_TRUE(file);
  struct Case {
    int number;
    string name;
    bool empty;
  };
  const Case cases[] = {{10, "n10", false}, {1, "n1", false}, {0, "n1", false},
                        {-5, "n1", false},  {3, "n3", false}, {12, "", true},
                        {11, "tail", false}};  // a cut last record keeps what is there
  for (const Case& c : cases) {
    EntryRecord record = SampleRecord("stale");
    ASSERT_TRUE(ReadRecord(file.get(), c.number, record)) << c.number;
    EXPECT_EQ(FieldText(record.name), c.name) << c.number;
    EXPECT_EQ(IsEmptyRecord(record), c.empty) << c.number;
  }
  EntryRecord cut;
  ASSERT_TRUE(ReadRecord(file.get(), 11, cut));
  EXPECT_EQ(FieldText(cut.ip), "192.168.1.20");
  EXPECT_EQ(FieldText(cut.message), "");  // beyond the 40 bytes: NUL
  EXPECT_FALSE(ReadRecord(nullptr, 1, cut));
}

std::optional<string> RecordCountSetting(const string& settingsPath) {
  return GetIniString(settingsPath, "Family", "RecordCount");
}

TEST(Records, AppendCreatesTheFileAndKeepsTheCount) {
  ScratchDir box;
  const string data = box.path("Family.dat");
  const string settings = box.path("Vellumo.ini");
  EntryFields fields;
  fields.ip = "10.1.2.3";
  fields.name = "Ann";
  fields.message = "Hello";

  int count = 42;  // whatever the cache said: a missing file holds no records
  ASSERT_TRUE(AppendRecord(data, kEntryTime, fields, count, settings, "Family"));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(RecordCountSetting(settings), "1");
  fields.name = "Bob";
  ASSERT_TRUE(AppendRecord(data, kEntryTime, fields, count, settings, "Family"));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(RecordCountSetting(settings), "2");
  EXPECT_EQ(NamesIn(box.read("Family.dat")), (std::vector<string>{"Ann", "Bob"}));
  EXPECT_EQ(box.read("Family.dat").size(), 2 * kRecordSize);
}

TEST(Records, AFailedAppendChangesNothing) {
  ScratchDir box;
  const string settings = box.path("Vellumo.ini");
  int count = 3;
  EXPECT_FALSE(AppendRecord(box.dir(), kEntryTime, EntryFields{}, count, settings, "Family"));
  EXPECT_FALSE(AppendRecord(box.path("no/Family.dat"), kEntryTime, EntryFields{}, count, settings,
                            "Family"));
  EXPECT_EQ(count, 3);
  EXPECT_FALSE(FileExists(settings));
}

// A disk that fills up in the middle of a record: the part that landed is
// taken off again, so the file keeps whole records and never looks like one
// of the old format.
TEST(Records, ARecordCutByAFullDiskIsTakenBack) {
  ScratchDir box;
  const string data = box.path("Family.dat");
  const string settings = box.path("Vellumo.ini");
  box.write("Family.dat", DataFileOf({"a", "b"}));
  ASSERT_TRUE(WriteIniInt(settings, "Family", "RecordCount", 2));
  int status = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2 * kRecordSize + 100, 2 * kRecordSize + 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    int count = 2;
    bool appended = AppendWholeRecord(data, SampleRecord("c"), count, settings, "Family");
    return appended ? 1 : count;
  });
  EXPECT_EQ(status, 2) << "the append should fail and leave the count";
  EXPECT_EQ(box.read("Family.dat"), DataFileOf({"a", "b"}));
  EXPECT_EQ(RecordCountSetting(settings), "2");
}

// Many posts at the same moment: every record lands whole, none is lost.
TEST(Records, ConcurrentAppendsLandWhole) {
  ScratchDir box;
  const string data = box.path("Family.dat");
  const string settings = box.path("Vellumo.ini");
  constexpr int kPosters = 20;
  constexpr int kPosts = 50;
  std::vector<int> statuses = RunTogether(kPosters, [&](int p) {
    for (int i = 0; i < kPosts; ++i) {
      EntryFields fields;
      fields.name = "p" + std::to_string(p) + "-" + std::to_string(i);
      // A message of one repeated letter shows any record torn by another.
      fields.message = string(kMessageWidth, static_cast<char>('A' + (p + i) % 26));
      int count = 0;
      if (!AppendRecord(data, kEntryTime, fields, count, settings, "Family")) return 1;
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
