#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "settings/ini.h"
#include "settings/ini_edit.h"
#include "settings/ini_lines.h"

namespace vellumo {
namespace {

using std::string;

struct Edit {
  const char* name;
  string before;
  const char* section;
  const char* key;
  string value;
  string after;
};

constexpr char kTwoSections[] = "; top\n[Config]\nA=1\nB=2\n\n[Book]\nA=3\n";

TEST(IniEdit, ChangesOnlyWhatTheWriteNames) {
  const Edit cases[] = {
      {"creates the file's first section", "", "Config", "AdminFilter", "127.0.0.1",
       "[Config]\r\nAdminFilter=127.0.0.1\r\n"},
      {"replaces the first key in place", kTwoSections, "config", "a", "9",
       "; top\n[Config]\na=9\r\nB=2\n\n[Book]\nA=3\n"},
      {"adds a key after the section's last line", kTwoSections, "Config", "C", "3",
       "; top\n[Config]\nA=1\nB=2\nC=3\r\n\n[Book]\nA=3\n"},
      {"adds a key to the last section", kTwoSections, "Book", "B", "4",
       "; top\n[Config]\nA=1\nB=2\n\n[Book]\nA=3\nB=4\r\n"},
      {"adds a section at the end", kTwoSections, "New", "K", "v",
       string(kTwoSections) + "\r\n[New]\r\nK=v\r\n"},
      {"ends an unfinished last line first", "[A]\r\nx=1", "A", "y", "2", "[A]\r\nx=1\r\ny=2\r\n"},
      {"adds a section after an unfinished line", "[A]\r\nx=1", "B", "y", "2",
       "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"},
      {"adds a key under an empty section", "[A]\r\n[B]\r\n", "A", "k", "v", "[A]\r\nk=v\r\n[B]\r\n"},
      {"finds a header with inner spaces", "[ Config ]\r\nA=1\r\n", "Config", "A", "2",
       "[ Config ]\r\nA=2\r\n"},
      {"writes only in the first of two sections", "[A]\nx=1\n[A]\nx=2\n", "A", "x", "9",
       "[A]\nx=9\r\n[A]\nx=2\n"},
      {"deletes every line of the key in the section", "[A]\r\nx=1\r\ny=2\r\nX=3\r\n[B]\r\nx=4\r\n",
       "A", "x", "", "[A]\r\ny=2\r\n[B]\r\nx=4\r\n"},
      {"deleting a missing key changes nothing", kTwoSections, "Config", "Z", "", kTwoSections},
      {"deleting in a missing section changes nothing", kTwoSections, "Nope", "A", "", kTwoSections},
      {"deletes every section of the name", "[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n", "A",
       "", "", "[B]\r\ny=2\r\n"},
      {"deleting a missing section changes nothing", kTwoSections, "Nope", "", "", kTwoSections},
      {"cuts the written line at 255 characters", "[S]\r\n", "S", "Key", string(300, 'v'),
       "[S]\r\nKey=" + string(251, 'v') + "\r\n"},
  };
  for (const Edit& c : cases) {
    EXPECT_EQ(EditIniText(c.before, c.section, c.key, c.value), c.after) << c.name;
  }
}

// A last line without an LF is ended with "\r\n" before anything is added
// after it, and whatever the reader cleaned off its end goes: put after
// "True\r ", an LF would make the CR and the space part of the value.
TEST(IniEdit, EndsTheLastLineBeforeAppending) {
  struct Shape {
    const char* name;
    string lastLine;
  };
  const Shape shapes[] = {
      {"CR and a space", "Locked=True\r "},
      {"no final newline", "Locked=True"},
      {"LF only", "Locked=True\n"},
      {"CR only", "Locked=True\r"},
      {"CR LF", "Locked=True\r\n"},
      {"spaces", "Locked=True  "},
      {"CRs then spaces", "Locked=True\r\r  "},
  };
  ScratchDir box;
  const string path = box.path("Vellumo.ini");
  for (const Shape& shape : shapes) {
    const string before = "[Config]\r\nTitle=x\r\n[Family]\r\n" + shape.lastLine;
    for (const char* section : {"Family", "Other"}) {
      box.write("Vellumo.ini", EditIniText(before, section, "Added", "1"));
      ForgetIniSnapshots();
      bool locked = false;
      EXPECT_TRUE(GetIniBool(path, "Family", "Locked", locked)) << shape.name << " " << section;
      EXPECT_TRUE(locked) << shape.name << " " << section;
      EXPECT_EQ(GetIniString(path, section, "Added"), "1") << shape.name << " " << section;
      EXPECT_EQ(GetIniString(path, "Config", "Title"), "x") << shape.name << " " << section;
    }
  }
  EXPECT_EQ(EditIniText("[A]\r\nLocked=True\r ", "A", "k", "v"), "[A]\r\nLocked=True\r\nk=v\r\n");
  EXPECT_EQ(EditIniText("[A]\r\nLocked=True\r ", "B", "k", "v"),
            "[A]\r\nLocked=True\r\n\r\n[B]\r\nk=v\r\n");
  // Bytes after a NUL are hidden from the reader and stay.
  EXPECT_EQ(EditIniText(string("[A]\r\nx=1\0 \r", 11), "A", "k", "v"),
            string("[A]\r\nx=1\0 \r\r\nk=v\r\n", 18));
}

TEST(IniEdit, RefusesTextThatWouldBreakTheFile) {
  struct Case {
    string section;
    string key;
    string value;
    bool writable;
  };
  const Case cases[] = {
      {"Config", "Title", "plain; with comment \"and quotes\"", true},
      {"Config", "Title", "", true},
      {"Config", "", "any\r\nvalue", true},  // deleting a section ignores the value
      {"", "Title", "x", false},
      {"Con\nfig", "Title", "x", false},
      {"Con]fig", "Title", "x", false},
      {string(253, 's'), "Title", "x", true},
      {string(254, 's'), "Title", "x", false},
      {"Config", "Ti\rtle", "x", false},
      {"Config", "Ti=tle", "x", false},
      {"Config", "[Title", "x", false},
      {"Config", string("Ti\0tle", 6), "x", false},
      // The reader trims a header's name but not the name asked for, and
      // drops the spaces before a key: such a write would never be found
      // again, and each one would add the section or the key once more.
      {" Config", "Title", "x", false},
      {"Config ", "Title", "x", false},
      {" ", "Title", "x", false},
      {" Config", "", "", false},
      {"My Book", "Title", "x", true},
      {"Config", " Title", "x", false},
      {"Config", "Title ", "x", true},
      {"Config", string(254, 'k'), "x", true},
      {"Config", string(255, 'k'), "x", false},
      {"Config", "Title", "x\ny", false},
      {"Config", "Title", "x\r", false},
      {"Config", "Title", string("x\0y", 3), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsWritableIniEntry(c.section, c.key, c.value), c.writable)
        << c.section.substr(0, 20) << "/" << c.key.substr(0, 20);
  }
}

// A value the writer calls storable reads back exactly as written; each of
// the others reads back differently.
TEST(IniEdit, StorableValuesReadBackExactly) {
  struct Case {
    string value;
    bool storable;
  };
  const Case cases[] = {
      {"plain", true},
      {"  leading spaces stay", true},
      {"inner  spaces and \"quotes\" and tabs\t", true},
      {"ends in a space ", false},
      {"  ", false},
      {"cut; at the comment", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsStorableIniValue(c.value), c.storable) << c.value;
    const string file = EditIniText("[S]\r\nA=1\r\n", "S", "K", c.value);
    const std::vector<IniLine> lines = SplitIniLines(file);
    std::optional<std::string_view> read = FindIniValue(file, lines, 0, "K");
    EXPECT_EQ(read == std::optional<std::string_view>(c.value), c.storable) << c.value;
  }
}

// Whatever a file looks like, after a write the reader finds the new value
// and every other key it could read before still reads the same.
TEST(IniEdit, ReaderSeesExactlyTheWrite) {
  const string pad255(255, 'p');
  const std::vector<string> files = {
      "[S]\r\nK=1\r\nO=2\r\n[T]\r\nO=3\r\n",
      "[S]\nK=1\nO=2\n[T]\nO=3",
      "O=0\r\n[S]\r\n" + pad255 + "[T]\r\nO=3\r\n",                  // S ends inside a long line
      "[S]\r\nO=2\r\n" + pad255 + "K=1\r\n[T]\r\nO=3\r\n",           // K hides in a long line's rest
      "[S]\r\nK=" + string(300, 'k') + "O=2\r\n[T]\r\nO=3\r\n",      // a long key line
      "junk" + string(251, 'j') + "[S]\r\nO=2\r\n[T]\r\nO=3\r\n",     // a header in a long line's rest
      string("[S]\r\nO=2") + '\0' + "[T]\r\nK=1\r\n[T]\r\nO=3\r\n",  // [T] hidden after a NUL
      "[S]\rK=1\rO=2\r[T]\rO=3\r",
  };
  struct Probe {
    const char* section;
    const char* key;
  };
  const Probe probes[] = {{"S", "O"}, {"T", "O"}, {"T", "K"}, {"S", "X"}};
  struct Write {
    const char* key;
    const char* value;
  };
  const Write writes[] = {{"K", "new"}, {"X", "added"}, {"K", ""}};

  ScratchDir box;
  const string path = box.path("odd.ini");
  for (std::size_t f = 0; f < files.size(); ++f) {
    for (const Write& w : writes) {
      box.write("odd.ini", files[f]);
      ForgetIniSnapshots();  // rewritten in place, perhaps at the same size within one clock tick
      std::vector<std::optional<string>> before;
      for (const Probe& p : probes) before.push_back(GetIniString(path, p.section, p.key));
      box.write("odd.ini", EditIniText(files[f], "S", w.key, w.value));
      ForgetIniSnapshots();
      std::optional<string> expected;
      if (*w.value) expected = w.value;
      EXPECT_EQ(GetIniString(path, "S", w.key), expected) << "file " << f << " key " << w.key;
      for (std::size_t p = 0; p < std::size(probes); ++p) {
        if (string(probes[p].key) == w.key && string(probes[p].section) == "S") continue;
        EXPECT_EQ(GetIniString(path, probes[p].section, probes[p].key), before[p])
            << "file " << f << " key " << w.key << " probe " << probes[p].section << "/"
            << probes[p].key;
      }
    }
  }
}

}  // namespace
}  // namespace vellumo
