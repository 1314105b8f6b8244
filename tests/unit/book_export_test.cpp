/*
 * Tests the book's transfer files: records exported as JSON or CSV and imported again must match
 * byte for byte, and Python's standard json and csv modules must read the same fields.
 * ExportRecords joins a writer's opening, one piece per record and its closing, the way a whole
 * file is streamed; ImportRecords turns text back into sorted records or one error. Most tests run
 * once per format under SCOPED_TRACE and pin the London zone, because each exported "datetime"
 * takes the offset of its entry's own day. The import tests cover ordering, what hand-made files
 * may do, cutting to field widths, exact error messages and telling a format by name or by
 * content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "python_tool.h"
#include "scoped_time_zone.h"
#include "scratch_dir.h"
#include "store/book_export.h"
#include "text/charset.h"
#include "transfer_fixture.h"

namespace vellumo {
namespace {

// The whole export of the records, in the order given, as the download
// and the command line stream it.
std::string ExportRecords(TransferFormat format, const std::vector<EntryRecord>& records) {
  // Opening gives the JSON "[" line or the CSV header, Entry the text of one record, and Closing
  // the end of the list; an empty record adds nothing, so a deleted record never reaches the file.
  ExportWriter writer(format);
  std::string text = writer.Opening();
  for (const EntryRecord& record : records) text += writer.Entry(record);
  return text + writer.Closing();
}

// Each round-trip test loops over this array, so every behaviour is checked in both formats.
constexpr TransferFormat kBothFormats[] = {TransferFormat::kJson, TransferFormat::kCsv};

const char* NameOf(TransferFormat format) {
  // Any format that is not JSON is named "csv"; the same name is passed to the Python reader as
  // its format argument.
  return format == TransferFormat::kJson ? "json" : "csv";
}

// Drops the records IsEmptyRecord marks, which are the ones an export leaves out, so the result is
// what an import should give back.
std::vector<EntryRecord> Kept(const std::vector<EntryRecord>& records) {
  std::vector<EntryRecord> kept;
  for (const EntryRecord& record : records) {
    if (!IsEmptyRecord(record)) kept.push_back(record);
  }
  return kept;
}

// The raw bytes of every record, one after another, so a comparison fails on any byte, including
// bytes past a field's terminator.
std::string BytesOf(const std::vector<EntryRecord>& records) {
  std::string bytes;
  for (const EntryRecord& record : records) bytes.append(RecordBytes(record));
  return bytes;
}

// Every record comes back byte for byte: 8-bit text, control characters, the
// spaces of a converted record, fields full to the last byte with no
// terminator, a 4096-character message. The deleted record is not exported.
TEST(BookExport, ExportThenImportGivesTheSameRecords) {
  // The exported "datetime" depends on the local zone, so it is fixed to London for the whole
  // test.
  ScopedTimeZone london(kLondonRule);
  const std::vector<EntryRecord> book = TransferBook();
  for (TransferFormat format : kBothFormats) {
    SCOPED_TRACE(NameOf(format));
    const ImportResult back = ImportRecords(format, ExportRecords(format, book));
    ASSERT_TRUE(back.ok()) << back.error;
    // Only the kept records cross the export, and the book keeps five of them.
    ASSERT_EQ(back.records.size(), 5u);
    EXPECT_TRUE(BytesOf(back.records) == BytesOf(Kept(book)));
  }
}

// An export names each poster's whole address, and an import stores it as
// posting does: the records come back byte for byte, a full message with
// its cut address too.
TEST(BookExport, TheWholeAddressCrossesExportAndImport) {
  // The longest text forms of an IPv6 address: 39 characters written in full, and 45 when an IPv4
  // part ends it.
  const std::string longest = "2001:0db8:85a3:0000:0000:8a2e:0370:7334";
  const std::string mapped = "0000:0000:0000:0000:0000:ffff:255.255.255.255";
  std::vector<EntryRecord> book;
  // Four records: each address once with a short message and once with a message filled by
  // FullMessage.
  for (const std::string& message : {std::string("Hello"), FullMessage()}) {
    for (const std::string& address : {longest, mapped}) {
      EntryFields fields;
      fields.ip = address;
      fields.message = message;
      book.push_back(BuildEntryRecord(MakeTimeValue(2011, 6, 5, 14, 3, 9), fields));
    }
  }
  for (TransferFormat format : kBothFormats) {
    SCOPED_TRACE(NameOf(format));
    const std::string exported = ExportRecords(format, book);
    // Both addresses must appear unshortened in the file, not only survive the round trip.
    EXPECT_NE(exported.find(longest), std::string::npos);
    EXPECT_NE(exported.find(mapped), std::string::npos);
    const ImportResult back = ImportRecords(format, exported);
    ASSERT_TRUE(back.ok()) << back.error;
    // The book holds no empty record, so it is compared as it stands, without Kept.
    EXPECT_TRUE(BytesOf(back.records) == BytesOf(book));
  }
}

// Python's own json and csv modules read the same fields, as UTF-8, with
// "datetime" in the offset of each entry's own day.
TEST(BookExport, PythonReadsEveryFieldBack) {
  ScopedTimeZone london(kLondonRule);
  const std::vector<EntryRecord> kept = Kept(TransferBook());
  for (TransferFormat format : kBothFormats) {
    SCOPED_TRACE(NameOf(format));
    // A fresh scratch directory for each format, so the file the Python tool reads is always this
    // format's export.
    ScratchDir box;
    box.write("export", ExportRecords(format, kept));
    const ToolRun run = RunPythonTool("read_export.py", box.path("export") + " " + NameOf(format));
    // The tool's run ends with status 77 when python3 cannot be run, and the test is skipped
    // rather than failed.
    if (run.status == 77) GTEST_SKIP() << "python3 is not installed";
    ASSERT_EQ(run.status, 0) << run.output.substr(0, 2000);
    const ToolReport report = ReadToolReport(run.output, false);
    ASSERT_EQ(report.entries.size(), kept.size());
    for (std::size_t n = 0; n < kept.size(); ++n) {
      // Python reads UTF-8, so the stored windows-1252 texts are converted before comparing; date,
      // time, ip and geo_code are compared as stored.
      ToolValues want = {
          {"date", std::string(FieldText(kept[n].date))},
          {"time", std::string(FieldText(kept[n].time))},
          {"ip", std::string(FieldText(kept[n].ip))},
          {"name", Windows1252ToUtf8(FieldText(kept[n].name))},
          {"email", Windows1252ToUtf8(FieldText(kept[n].email))},
          {"message", Windows1252ToUtf8(FieldText(kept[n].message))},
          {"geo_code", std::string(FieldText(kept[n].geo_code))},
          {"geo_name", Windows1252ToUtf8(FieldText(kept[n].geo_name))},
      };
      // The unknown country's "--" is marked as text in a CSV cell.
      if (format == TransferFormat::kCsv && want["geo_code"] == "--") want["geo_code"] = "'--";
      // The datetime is checked below on its own, so the expected map takes the reported value; if
      // the report has no datetime the empty text makes the maps differ and the entry fails.
      want["datetime"] =
          report.entries[n].count("datetime") ? report.entries[n].at("datetime") : "";
      EXPECT_TRUE(report.entries[n] == want) << "entry " << n + 1;
    }
    // The first two entries lie either side of the spring clock change and the next two in the
    // autumn hour that happens twice, so the same local clock gets +01:00 once and +00:00 once.
    EXPECT_EQ(report.entries[0].at("datetime"), "2011-03-26T12:00:00+00:00");
    EXPECT_EQ(report.entries[1].at("datetime"), "2011-03-27T14:03:09+01:00");
    EXPECT_EQ(report.entries[2].at("datetime"), "2011-10-30T01:30:00+01:00");
    EXPECT_EQ(report.entries[3].at("datetime"), "2011-10-30T02:30:00+00:00");
  }
}

// Fields in the order date, time, ip, name, email, message, geo_code, geo_name; the name holds an
// 8-bit letter and quotes, and the message a backslash, CR LF, a BEL and the bytes 0x81 and 0x80.
EntryRecord SmallRecord() {
  return RecordOf({"27/03/2011", "14:03:09", "192.168.1.20", "Zo\xEB \"Z\"", "",
                   "a\\b\r\nc\x07\x81\x80", "--", ""});
}

TEST(BookExport, JsonEscapesEveryControlCharacter) {
  ScopedTimeZone london(kLondonRule);
  EXPECT_EQ(ExportRecords(TransferFormat::kJson, {SmallRecord(), EntryRecord{}}),
            "[\n"
            "  {\n"
            "    \"date\": \"27/03/2011\",\n"
            "    \"time\": \"14:03:09\",\n"
            "    \"datetime\": \"2011-03-27T14:03:09+01:00\",\n"
            "    \"ip\": \"192.168.1.20\",\n"
            "    \"name\": \"Zo\xC3\xAB \\\"Z\\\"\",\n"
            "    \"email\": \"\",\n"
            "    \"message\": \"a\\\\b\\r\\nc\\u0007\\u0081\xE2\x82\xAC\",\n"
            "    \"geo_code\": \"--\",\n"
            "    \"geo_name\": \"\"\n"
            "  }\n"
            "]\n");
  // With no records the list is still written, opening and closing lines only.
  EXPECT_EQ(ExportRecords(TransferFormat::kJson, {}), "[\n]\n");
}

TEST(BookExport, CsvQuotesEveryFieldAndEndsLinesWithCrLf) {
  ScopedTimeZone london(kLondonRule);
  // The header comes first even though the empty record is first; every cell is quoted, inner
  // quotes are doubled, CR LF and BEL stay raw inside quotes, 0x81 becomes C2 81 and "--" gets the
  // leading text quote.
  EXPECT_EQ(ExportRecords(TransferFormat::kCsv, {EntryRecord{}, SmallRecord()}),
            "\"date\",\"time\",\"datetime\",\"ip\",\"name\",\"email\",\"message\",\"geo_code\","
            "\"geo_name\"\r\n"
            "\"27/03/2011\",\"14:03:09\",\"2011-03-27T14:03:09+01:00\",\"192.168.1.20\","
            "\"Zo\xC3\xAB \"\"Z\"\"\",\"\",\"a\\b\r\nc\x07\xC2\x81\xE2\x82\xAC\",\"'--\",\"\"\r\n");
}

// A CSV cell that a spreadsheet would run as a formula starts with a single
// quote, which shows it as text; an import takes that quote off again, and a
// value's own leading quotes survive. JSON is no spreadsheet's and stays as
// it is.
TEST(BookExport, CsvCellsNeverStartAFormula) {
  ScopedTimeZone london(kLondonRule);
  // The first record starts each text field with =, +, -, @ or a TAB; the second starts fields
  // with quotes already, with a lone "-" and a lone quote.
  const std::vector<EntryRecord> book = {
      RecordOf({"27/03/2011", "14:03:09", "192.168.1.20", "=HYPERLINK(\"http://x\")", "+1@x",
                "-2+3", "@A", "\tB"}),
      RecordOf({"28/03/2011", "09:00:00", "192.168.1.21", "'=1", "''@x", "'Tis", "-", "'"}),
  };
  const std::string csv = ExportRecords(TransferFormat::kCsv, book);
  // The header line is skipped. Traced: "'=1" becomes "''=1" and "''@x" becomes "'''@x", because
  // past their quotes they would start a formula, while "'Tis", "-" and "'" are written unchanged.
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2),
            "\"27/03/2011\",\"14:03:09\",\"2011-03-27T14:03:09+01:00\",\"192.168.1.20\","
            "\"'=HYPERLINK(\"\"http://x\"\")\",\"'+1@x\",\"'-2+3\",\"'@A\",\"'\tB\"\r\n"
            "\"28/03/2011\",\"09:00:00\",\"2011-03-28T09:00:00+01:00\",\"192.168.1.21\","
            "\"''=1\",\"'''@x\",\"'Tis\",\"-\",\"'\"\r\n");
  for (TransferFormat format : kBothFormats) {
    SCOPED_TRACE(NameOf(format));
    const ImportResult back = ImportRecords(format, ExportRecords(format, book));
    ASSERT_TRUE(back.ok()) << back.error;
    EXPECT_TRUE(BytesOf(back.records) == BytesOf(book));
  }
  // JSON carries the formula text exactly as stored.
  EXPECT_NE(ExportRecords(TransferFormat::kJson, book).find("\"name\": \"=HYPERLINK("),
            std::string::npos);
}

// Builds a compact JSON list whose name is "date time", so the order of the imported records can
// be read from their names; a comma goes before every entry but the first.
std::string JsonOf(const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string text = "[";
  for (const auto& [date, time] : entries) {
    text += (text.size() > 1 ? "," : "") + std::string("{\"date\":\"") + date + "\",\"time\":\"" +
            time + "\",\"name\":\"" + date + " " + time + "\"}";
  }
  return text + "]";
}

// Date order, then time; entries of the same moment keep their order.
TEST(BookImport, RecordsComeBackInDateOrder) {
  // Sorted as calendar dates, not as text: compared as strings "01/01/2012" would come first, but
  // it comes last.
  const ImportResult result =
      ImportRecords(TransferFormat::kJson, JsonOf({{"01/01/2012", "00:00:00"},
                                                   {"31/12/2011", "23:59:59"},
                                                   {"05/06/2011", "14:03:09"},
                                                   {"31/12/2011", "23:59:59"},
                                                   {"05/06/2011", "09:00:00"}}));
  ASSERT_TRUE(result.ok()) << result.error;
  std::vector<std::string> order;
  for (const EntryRecord& record : result.records) order.emplace_back(FieldText(record.name));
  EXPECT_EQ(order, (std::vector<std::string>{"05/06/2011 09:00:00", "05/06/2011 14:03:09",
                                             "31/12/2011 23:59:59", "31/12/2011 23:59:59",
                                             "01/01/2012 00:00:00"}));
}

// What a hand-made file may do: columns in another order or left out, LF
// line ends, a byte order mark, escapes JSON allows; texts longer than their
// field are cut to it.
TEST(BookImport, AcceptsWhatAFileMayDoAndCutsToTheFieldWidths) {
  // Both texts are longer than the name and message fields, so an import must cut them to
  // kNameWidth and kMessageWidth.
  const std::string longName(40, 'n');
  const std::string longMessage(5000, 'm');
  // A byte order mark, columns in another order, ip and geo columns left out, LF line ends and a
  // blank last line.
  const std::string csv = "\xEF\xBB\xBFname,time,date,message\n" + longName +
                          ",14:03:09,05/06/2011,\"" + longMessage + "\"\n\n";
  // The JSON has a byte order mark and a space before "[", escaped slashes in the date, and a
  // "datetime" that is not a date, which the import must not read.
  const std::string json = "\xEF\xBB\xBF [ {\"name\": \"" + longName +
                           "\", \"time\": \"14:03:09\", \"date\": \"05\\/06\\/2011\", "
                           "\"message\": \"" +
                           longMessage + "\", \"datetime\": \"ignored\"} ]\n";
  for (const auto& [format, text] :
       {std::pair{TransferFormat::kCsv, csv}, std::pair{TransferFormat::kJson, json}}) {
    SCOPED_TRACE(NameOf(format));
    const ImportResult result = ImportRecords(format, text);
    ASSERT_TRUE(result.ok()) << result.error;
    ASSERT_EQ(result.records.size(), 1u);
    const EntryRecord& record = result.records[0];
    EXPECT_EQ(FieldText(record.date), "05/06/2011");
    EXPECT_EQ(FieldText(record.name), longName.substr(0, kNameWidth));
    EXPECT_EQ(FieldText(record.message), longMessage.substr(0, kMessageWidth));
    // Columns and keys left out come back as empty fields.
    EXPECT_EQ(FieldText(record.ip), "");
    EXPECT_EQ(FieldText(record.geo_code), "");
  }
}

// The first fault refuses the whole file, with its line or entry and what is
// wrong; nothing comes back.
TEST(BookImport, RefusesAMalformedFileSayingWhereAndWhy) {
  const std::string good = "{\"date\":\"05/06/2011\",\"time\":\"14:03:09\"}";
  const std::string header = "date,time,name\r\n";
  struct Case {
    TransferFormat format;
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {TransferFormat::kJson, "{}",
       "line 1: the file does not begin with \"[\": it is not a list of entries"},
      {TransferFormat::kJson, "[" + good + ",\n" + good,
       "line 2: the file ends before the list is closed with \"]\""},
      {TransferFormat::kJson, "[" + good + ",\n{\"date\": 5}]",
       "entry 2 (line 2): the value of \"date\" is not a text in quotes"},
      {TransferFormat::kJson, "[{\"date\": {\"day\": \"05\"}}]",
       "entry 1 (line 1): the value of \"date\" is not a text in quotes"},
      {TransferFormat::kJson, "[" + good + ", [\"05/06/2011\"]]",
       "entry 2 (line 1): an entry must be an object, written {\"key\": \"text\", ...}"},
      {TransferFormat::kJson, "[{\"date\":\"05/06/2011\",\"time\":\"14:03:09\",\"phone\":\"1\"}]",
       "entry 1 (line 1): unknown field \"phone\" (the fields are date, time, datetime, ip, "
       "name, email, message, geo_code, geo_name)"},
      {TransferFormat::kJson, "[{\"date\":\"05/06/2011\"}]",
       "entry 1 (line 1): there is no \"time\""},
      {TransferFormat::kJson, "[{\"date\":\"05/06/2011\",\"date\":\"05/06/2011\"}]",
       "entry 1 (line 1): \"date\" is given twice"},
      {TransferFormat::kJson, "[" + good + ",\n\n{\"date\":\"31/02/2011\",\"time\":\"14:03:09\"}]",
       "entry 2 (line 3): the date \"31/02/2011\" is not a day of the calendar written dd/mm/yyyy"},
      {TransferFormat::kJson, "[{\"date\":\"05/06/2011\",\"time\":\"24:00:00\"}]",
       "entry 1 (line 1): the time \"24:00:00\" is not a time of day written hh:mm:ss"},
      {TransferFormat::kJson,
       "[{\"date\":\"05/06/2011\",\"time\":\"14:03:09\",\"name\":\"\\u0101\"}]",
       "entry 1 (line 1): \"name\" holds U+0101, which windows-1252 cannot store"},
      {TransferFormat::kJson,
       "[{\"date\":\"05/06/2011\",\"time\":\"14:03:09\",\"name\":\"\\ud800\"}]",
       "entry 1 (line 1): a \\u escape holds half a character (a lone surrogate)"},
      {TransferFormat::kJson,
       "[{\"date\":\"05/06/2011\",\"time\":\"14:03:09\",\"message\":\"a\\u0000\"}]",
       "entry 1 (line 1): \"message\" holds a NUL character"},
      {TransferFormat::kJson, "[{\"message\":\"two\nlines\"}]",
       "entry 1 (line 1): a text holds a raw control character (a line break or a TAB is written "
       "\\n or \\t)"},
      {TransferFormat::kJson, "[\n" + good + "\n] x",
       "line 3: there is more after the closing \"]\""},
      {TransferFormat::kJson, "[\n" + good + ",\n{\"name\":\"Zo\xEB\"}]",
       "line 3: the file is not valid UTF-8"},
      {TransferFormat::kCsv, "",
       "line 1: the file is empty: an export begins with its header line"},
      {TransferFormat::kCsv, "date,time,phone\r\n",
       "line 1: unknown column \"phone\" in the header (the columns are date, time, datetime, ip, "
       "name, email, message, geo_code, geo_name)"},
      {TransferFormat::kCsv, "date,name\r\n", "line 1: the header has no \"time\" column"},
      {TransferFormat::kCsv, "date,time,date\r\n", "line 1: the header names \"date\" twice"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,Ann\r\n05/06/2011,14:03:09\r\n",
       "line 3: 2 fields where the header has 3"},
      // A message over two lines: the next entry starts on line 4.
      {TransferFormat::kCsv,
       header + "05/06/2011,14:03:09,\"Ann\r\nSmith\"\r\n5/6/2011,14:03:09,Bob\r\n",
       "line 4: the date \"5/6/2011\" is not a day of the calendar written dd/mm/yyyy"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,\"Ann\r\n",
       "line 2: a field in quotes is not closed before the end of the file"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,Ann \"A\" Smith\r\n",
       "line 2: a quote inside a field that does not begin with one (put the field in quotes and "
       "write the quote twice)"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,\"Ann\" Smith\r\n",
       "line 2: something follows the closing quote of a field (a quote inside a field is written "
       "twice)"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,Ann\rSmith\r\n",
       "line 2: a carriage return outside quotes that does not end the line"},
      {TransferFormat::kCsv, header + "05/06/2011,14:03:09,Zo\xEB\r\n",
       "line 2: \"name\" is not valid UTF-8"},
      {TransferFormat::kCsv, header + "05/06/2011,,Ann\r\n",
       "line 2: the time \"\" is not a time of day written hh:mm:ss"},
  };
  for (const Case& c : cases) {
    const ImportResult result = ImportRecords(c.format, c.text);
    EXPECT_EQ(result.error, c.error) << c.text;
    // Every refusal returns an error and no records at all, not the entries read before the fault.
    EXPECT_TRUE(result.records.empty());
  }
}

TEST(BookImport, FormatByNameOrContent) {
  // The extension decides, whatever its case; a dot in a directory name does not count, and a name
  // with no known extension gives no format.
  EXPECT_EQ(TransferFormatOfName("family.JSON"), TransferFormat::kJson);
  EXPECT_EQ(TransferFormatOfName("dir.d/family.csv"), TransferFormat::kCsv);
  EXPECT_EQ(TransferFormatOfName("family.txt"), std::nullopt);
  EXPECT_EQ(TransferFormatOfName("family"), std::nullopt);
  // Past a byte order mark and white space, "[" means JSON; anything else, even an empty text, is
  // taken as CSV.
  EXPECT_EQ(TransferFormatOfContent("\xEF\xBB\xBF \r\n [ ]"), TransferFormat::kJson);
  EXPECT_EQ(TransferFormatOfContent("\"date\",\"time\"\r\n"), TransferFormat::kCsv);
  EXPECT_EQ(TransferFormatOfContent(""), TransferFormat::kCsv);
}

}  // namespace
}  // namespace vellumo
