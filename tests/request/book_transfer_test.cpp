// The owner's command line: `Vellumo --export NAME` and `Vellumo --import
// NAME FILE`, run in the program's folder as a shell user would, without the
// variables of a web server.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "book_fixture.h"
#include "request_harness.h"

namespace vtest {
namespace {

constexpr const char* kLondon = "GMT0BST,M3.5.0/1,M10.5.0";

// A book with 8-bit text, quotes, markup, line breaks, a record converted
// from the old format (its country fields are spaces) and one whose every
// field is full, with no terminator anywhere; either side of a change of
// the clocks. Some texts begin as a spreadsheet formula would, one behind a
// single quote of its own.
std::string FamilyBook() {
  std::string message;
  for (std::size_t n = 0; message.size() < 4096; ++n) {
    message.push_back(static_cast<char>(1 + n % 255));
  }
  std::string converted = RecordOf(
      {"30/10/2011", "01:30:00", "10.0.0.2", "=Old", "@old", "'+From the old book", "", ""});
  converted.replace(kRecordSize - 46, 46, std::string(46, ' '));
  return RecordOf(
             {"26/03/2011", "12:00:00", "127.0.0.1", "Vellumo author", "", "Welcome", "UK", ""}) +
         RecordOf({"27/03/2011", "14:03:09", "192.168.1.20", "Zo\xEB \x93Z\x94", "zoe@example.org",
                   "Caf\xE9 \"quoted\" <b>&amp;</b>\r\nline two", "FR", "France"}) +
         converted +
         RecordOf({"31/10/2011", "09:00:00", "255.255.255.255", "Thirty characters of name, ful",
                   "thirty.characters@example.org1", message, "GB",
                   "A country name of forty-four characters, ful"});
}

const std::string kSettings =
    Ini("[Config]\nAdminFilter=127.0.0.1\n[Copy]\nDataFile=copy-data.dat\n");

// A run from a shell in the program's folder: ./Vellumo and the arguments,
// and none of a web server's variables.
Response Command(const Sandbox& box, std::vector<std::string> args) {
  Request request;
  request.argv0 = "./Vellumo";
  request.method.reset();
  request.host.reset();
  request.scriptName.reset();
  request.userAgent.reset();
  request.remoteAddr.reset();
  request.timeZone = kLondon;
  request.args = std::move(args);
  return box.run(request);
}

class BookTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    box.writeFile("Vellumo.ini", kSettings);
    box.writeFile("Family.dat", FamilyBook());
  }
  Sandbox box;
};

TEST_F(BookTransfer, ExportThenImportIntoAnEmptyBookGivesTheSameDataFile) {
  for (const char* format : {"json", "csv"}) {
    SCOPED_TRACE(format);
    box.remove("copy-data.dat");
    box.writeFile("Vellumo.ini", kSettings);
    const Response exported = Command(box, {"--export", "Family", "--format", format});
    ASSERT_EQ(exported.exitStatus, 0) << exported.errorOutput;
    EXPECT_EQ(exported.errorOutput, "");
    const std::string file = std::string("family.") + format;
    box.writeFile(file, exported.output);

    const Response imported = Command(box, {"--import", "Copy", file});
    ASSERT_EQ(imported.exitStatus, 0) << imported.errorOutput;
    EXPECT_EQ(imported.output,
              "Added 4 entries (26/03/2011 to 31/10/2011) to book Copy (data file copy-data.dat, "
              "now 4 records).\n");
    EXPECT_TRUE(box.readFile("copy-data.dat") == FamilyBook());
    EXPECT_EQ(box.readFile("Vellumo.ini"), kSettings + Ini("RecordCount=4\n"));
  }
}

TEST_F(BookTransfer, ExportIsUtf8WithTheOffsetOfEachDay) {
  const Response json = Command(box, {"--export", "Family"});
  ASSERT_EQ(json.exitStatus, 0);
  EXPECT_NE(json.output.find("\"name\": \"Zo\xC3\xAB \xE2\x80\x9CZ\xE2\x80\x9D\""),
            std::string::npos);
  EXPECT_NE(json.output.find("\"datetime\": \"2011-03-27T14:03:09+01:00\""), std::string::npos);
  EXPECT_NE(json.output.find("\"datetime\": \"2011-10-30T01:30:00+01:00\""), std::string::npos);
  EXPECT_NE(json.output.find("\"datetime\": \"2011-10-31T09:00:00+00:00\""), std::string::npos);
  const Response csv = Command(box, {"--export", "Family", "--format", "csv"});
  ASSERT_EQ(csv.exitStatus, 0);
  EXPECT_EQ(csv.output.substr(0, csv.output.find("\r\n")),
            "\"date\",\"time\",\"datetime\",\"ip\",\"name\",\"email\",\"message\",\"geo_code\","
            "\"geo_name\"");
  // Cells that would start a formula are marked as text.
  EXPECT_NE(csv.output.find("\"'=Old\",\"'@old\",\"''+From the old book\""), std::string::npos);
}

// A broken file is refused with the entry or line at fault, and neither the
// data file nor the settings file changes.
TEST_F(BookTransfer, BrokenFilesAreRefusedAndChangeNothing) {
  box.writeFile("copy-data.dat",
                RecordOf({"01/01/2011", "10:00:00", "10.0.0.9", "Already", "", "Here", "--", ""}));
  const std::string dataBefore = box.readFile("copy-data.dat");
  struct Case {
    const char* name;
    std::string text;
    std::string fault;
  };
  const Case cases[] = {
      {"broken.json",
       "[\n  {\"date\": \"05/06/2011\", \"time\": \"14:03:09\", \"name\": \"Ann\"},\n"
       "  {\"date\": \"31/02/2011\", \"time\": \"14:03:09\", \"name\": \"Bob\"}\n]\n",
       "Vellumo: broken.json: entry 2 (line 3): the date \"31/02/2011\" is not a day of the "
       "calendar written dd/mm/yyyy\n"},
      {"broken.csv",
       "\"date\",\"time\",\"name\"\r\n\"05/06/2011\",\"14:03:09\",\"Ann\"\r\n\"05/06/"
       "2011\",\"14:03:09\"\r\n",
       "Vellumo: broken.csv: line 3: 2 fields where the header has 3\n"},
      // No extension: the content tells the format.
      {"broken", "[{\"date\": \"05/06/2011\", \"time\": \"14:03:09\", \"name\": null}]",
       "Vellumo: broken: entry 1 (line 1): the value of \"name\" is not a text in quotes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    box.writeFile(c.name, c.text);
    const Response r = Command(box, {"--import", "Copy", c.name});
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(r.errorOutput, c.fault + "Vellumo: nothing was imported into book Copy\n");
    EXPECT_EQ(box.readFile("copy-data.dat"), dataBefore);
    EXPECT_EQ(box.readFile("Vellumo.ini"), kSettings);
  }
}

TEST_F(BookTransfer, DryRunSaysWhatItWouldDoAndChangesNothing) {
  box.writeFile("family.json", Command(box, {"--export", "Family"}).output);
  const std::vector<std::string> before = box.files();
  const Response r = Command(box, {"--import", "Copy", "family.json", "--dry-run"});
  EXPECT_EQ(r.exitStatus, 0) << r.errorOutput;
  EXPECT_EQ(r.output,
            "Would add 4 entries (26/03/2011 to 31/10/2011) to book Copy (data file copy-data.dat, "
            "now 0 records).\nNothing was changed (--dry-run).\n");
  EXPECT_EQ(box.files(), before);
  EXPECT_EQ(box.readFile("Vellumo.ini"), kSettings);
}

TEST_F(BookTransfer, CommandLinesItDoesNotTake) {
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string firstError;  // the first line of standard error
  };
  const Case cases[] = {
      {{"--export"}, 2, "Vellumo: --export takes a book name"},
      {{"--export", "Family", "--format", "xml"}, 2, "Vellumo: unknown format \"xml\""},
      {{"--import", "Copy"}, 2, "Vellumo: --import takes a book name and a file"},
      {{"--import", "Copy", "a.json", "--force"}, 2, "Vellumo: unknown option \"--force\""},
      {{"--export", "../Family"},
       1,
       "Vellumo: \"../Family\" is not a book name: book names have letters and digits only"},
      {{"--export", "Nobody"}, 1, "Vellumo: book Nobody has no data file ./Nobody.dat to export"},
      {{"--import", "Copy", "missing.json"}, 1, "Vellumo: cannot read missing.json"},
  };
  for (const Case& c : cases) {
    const Response r = Command(box, c.args);
    EXPECT_EQ(r.exitStatus, c.status) << c.args[0];
    EXPECT_EQ(r.errorOutput.substr(0, r.errorOutput.find('\n')), c.firstError);
    EXPECT_EQ(r.output, "");
  }
  EXPECT_EQ(box.readFile("Vellumo.ini"), kSettings);
  EXPECT_FALSE(box.exists("copy-data.dat"));
}

// Some servers pass the words of a query without "=" as arguments: under a
// web server the options are only a query, and the book is not handed out.
TEST_F(BookTransfer, AWebServerNeverRunsTheCommand) {
  Request request;
  request.query = "--export+Family";
  request.args = {"--export", "Family"};
  const Response r = box.run(request);
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_TRUE(r.hasHeader("Content-type: text/html; charset=windows-1252"));
  EXPECT_EQ(r.output.find("zoe@example.org"), std::string::npos);
  EXPECT_EQ(r.output.find("\"date\""), std::string::npos);
}

}  // namespace
}  // namespace vtest
