// Export streams the data file one record at a time, so a book of any size
// costs the memory of one record. Import reads the whole file and builds
// every record before it touches the book, then adds them all in one append:
// a file with a fault anywhere changes nothing, and a disk that fills up
// takes the import back off the data file whole (AppendToReplaceableFile).
#include "driver/commands.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

#include "platform/files.h"
#include "support/product.h"
#include "settings/ini.h"
#include "settings/settings.h"
#include "store/book_export.h"
#include "store/book_store.h"
#include "store/records.h"
#include "text/format.h"
#include "text/number.h"
#include "text/limits.h"
#include "text/text.h"

namespace vellumo {
namespace {

// The first argument picks the command; --format belongs to export and --dry-run to import, and
// each is refused as unknown under the other command.
constexpr std::string_view kExportOption = "--export";
constexpr std::string_view kImportOption = "--import";
constexpr std::string_view kFormatOption = "--format";
constexpr std::string_view kDryRunOption = "--dry-run";
constexpr std::string_view kSettingsFileName = "Vellumo.ini";

// Any one of these tells a start by a web server.
constexpr std::array<std::string_view, 6> kWebServerVariables = {
    "GATEWAY_INTERFACE", "REQUEST_METHOD", "REQUEST_URI",
    "QUERY_STRING",      "HTTP_HOST",      "SERVER_SOFTWARE"};

// The exit statuses: 0 when the command is done, 1 when the book or the file refuses it, 2 when
// the command line itself is wrong.
constexpr int kDone = 0;
constexpr int kRefused = 1;
constexpr int kMisused = 2;

// Writes the bytes exactly as given, adding no newline, so the export's texts reach standard
// output unchanged.
void PrintOut(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Each fault goes to standard error as one line led by the product name, so an export sent into a
// file holds only the book's data.
void PrintError(std::string_view text) {
  const std::string line = std::string(kProductName) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Prints the problem, then the usage text, and returns kMisused.
int Misused(std::string_view program, std::string_view problem) {
  PrintError(problem);
  const std::string usage = Format(kBookTransferUsage, program, program);
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return kMisused;
}

// What the command line asks for.
struct Command {
  bool isExport = false;
  std::string bookName;
  std::string filePath;
  TransferFormat format = TransferFormat::kJson;
  bool dryRun = false;
};

// The problem with the command line, or nothing.
std::optional<std::string> ParseCommand(const std::vector<std::string_view>& args,
                                        Command& command) {
  // Any first argument other than --export is read as an import.
  command.isExport = args[1] == kExportOption;
  std::vector<std::string_view> words;
  for (std::size_t n = 2; n < args.size(); ++n) {
    // The value after --format is consumed by advancing n, so it is never taken as a word:
    // `--export --format csv Guest` sets csv and leaves the single word Guest.
    if (command.isExport && args[n] == kFormatOption && n + 1 < args.size()) {
      const std::string_view format = args[++n];
      if (format != "json" && format != "csv") return Format("unknown format \"%s\"", format);
      command.format = format == "json" ? TransferFormat::kJson : TransferFormat::kCsv;
    } else if (command.isExport && args[n] == kFormatOption) {
      // --format as the last argument, with no value after it.
      return std::string("--format takes json or csv");
    } else if (!command.isExport && args[n] == kDryRunOption) {
      // Under export, --dry-run fails this test and reaches the next one, where it is refused as
      // an unknown option.
      command.dryRun = true;
    } else if (args[n].substr(0, 2) == "--") {
      // Any other argument that starts with two dashes is refused, so a book name or a file path
      // cannot start with "--".
      return Format("unknown option \"%s\"", args[n]);
    } else {
      words.push_back(args[n]);
    }
  }
  // Export needs exactly one word and import exactly two: `--import Guest` has one word and gets
  // the import message.
  const std::size_t wanted = command.isExport ? 1 : 2;
  if (words.size() != wanted) {
    return std::string(command.isExport ? "--export takes a book name"
                                        : "--import takes a book name and a file");
  }
  command.bookName = std::string(words[0]);
  if (!command.isExport) command.filePath = std::string(words[1]);
  return std::nullopt;
}

struct Book {
  std::string settingsPath;
  std::string dataPath;
  long long records = 0;  // in the data file now; 0 when it does not exist
};

// The book's files as a request finds them. False, with the fault printed,
// when the name is not a book name or the data file cannot be used.
bool FindBook(std::string_view programPath, const std::string& name, Book& book) {
  // A book name is 1 to kMaxBookName ASCII letters and digits; the name is checked before it is
  // used to look up the settings or the data file.
  bool named = !name.empty() && name.size() <= kMaxBookName;
  for (char c : name) named = named && IsAlnumAscii(c);
  if (!named) {
    PrintError(Format("\"%s\" is not a book name: book names have letters and digits only", name));
    return false;
  }
  // The settings file sits in the program's own folder, and its joined path must fit within
  // kMaxPath.
  const std::string directory = WithTrailingSeparator(DirectoryOf(programPath));
  if (!JoinWithin(book.settingsPath, kMaxPath, {directory, kSettingsFileName})) {
    PrintError(Format("the program's folder has a path longer than %i characters",
                      static_cast<int>(kMaxPath)));
    return false;
  }
  book.dataPath = LoadSettings({book.settingsPath, directory, name, name}).dataPath;
  const long long length = FileSize(book.dataPath);
  // A data file that holds a part of a record is refused: with a size of 2.5 times kRecordSize,
  // the remainder is not 0. A size of 0 or below counts as no records.
  if (length > 0 && length % static_cast<long long>(kRecordSize) != 0) {
    PrintError(
        Format("the data file %s is not a whole number of records (a data file of the old "
               "format is converted when the book is next viewed with AutoConvertDB on)",
               book.dataPath));
    return false;
  }
  // For example, a file of 3 × kRecordSize bytes gives 3 records.
  book.records = length > 0 ? length / static_cast<long long>(kRecordSize) : 0;
  return true;
}

int ExportBook(const Command& command, const Book& book) {
  const BookStore store(book.dataPath, false);
  // A missing data file refuses the export before anything is printed.
  if (store.Count().missing) {
    PrintError(Format("book %s has no data file %s to export", command.bookName, book.dataPath));
    return kRefused;
  }
  ExportWriter writer(command.format);
  PrintOut(writer.Opening());
  const StoreStatus read = store.ReadAll([&writer](const NumberedRecord& numbered) {
    PrintOut(writer.Entry(numbered.record));
    return true;
  });
  // The closing is printed even after a failed read, so the output is ended but may lack entries;
  // the message and status 1 report this.
  PrintOut(writer.Closing());
  if (read != StoreStatus::kDone) {
    PrintError(Format("the data file %s could not be read to its end", book.dataPath));
    return kRefused;
  }
  // fflush surfaces write errors still sitting in the buffer, and ferror catches any fwrite that
  // failed earlier, as on a full disk behind a redirect.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    PrintError("the export could not be written whole");
    return kRefused;
  }
  return kDone;
}

// "5 entries (27/03/2011 to 31/10/2011)", "1 entry (27/03/2011)".
std::string EntriesSpan(const std::vector<EntryRecord>& records) {
  std::string text = Counted(static_cast<long long>(records.size()), "entry", "entries");
  if (records.empty()) return text;
  // The span uses the dates of the first and last records in the order of the file; they are not
  // sorted.
  const std::string_view first = FieldText(records.front().date);
  const std::string_view last = FieldText(records.back().date);
  return text + (first == last ? Format(" (%s)", first) : Format(" (%s to %s)", first, last));
}

int ImportBook(const Command& command, const Book& book) {
  FileContent file;
  // Any result but 1 counts as a failed read.
  if (ReadFileContent(command.filePath, file) != 1) {
    PrintError(Format("cannot read %s", command.filePath));
    return kRefused;
  }
  // The file name's extension decides the format; only when the name gives none is the content
  // examined.
  const TransferFormat format =
      TransferFormatOfName(command.filePath).value_or(TransferFormatOfContent(file.bytes));
  // Every record is built before the book is touched, so a fault anywhere in the file returns here
  // with nothing changed.
  const ImportResult imported = ImportRecords(format, file.bytes);
  if (!imported.ok()) {
    PrintError(Format("%s: %s", command.filePath, imported.error));
    PrintError(Format("nothing was imported into book %s", command.bookName));
    return kRefused;
  }
  const std::string span = EntriesSpan(imported.records);
  // The dry run reports before the empty check, so an empty file gives "Would add 0 entries" too.
  if (command.dryRun) {
    PrintOut(
        Format("Would add %s to book %s (data file %s, now %s).\n"
               "Nothing was changed (--dry-run).\n",
               span, command.bookName, book.dataPath, Counted(book.records, "record", "records")));
    return kDone;
  }
  if (imported.records.empty()) {
    PrintOut(Format("%s holds no entries; book %s was not changed.\n", command.filePath,
                    command.bookName));
    return kDone;
  }
  // A failed append adds none of the records; a full disk gets its own note in the message.
  const Appended appended = BookStore(book.dataPath, false).AppendAll(imported.records);
  if (appended.status != StoreStatus::kDone) {
    PrintError(Format("could not add the entries to the data file %s%s; nothing was imported",
                      book.dataPath,
                      appended.status == StoreStatus::kNoSpace ? " (the disk is full)" : ""));
    return kRefused;
  }
  // appended.number is used as the book's record count now, both for the cached count and for the
  // report.
  const int count = appended.number;
  // RecordCount caches the count; a settings file is never made here, so
  // that the program still makes it with its defaults on its first request.
  if (FileExists(book.settingsPath)) {
    WriteIniInt(book.settingsPath, command.bookName, kRecordCountKey, count);
  }
  PrintOut(Format("Added %s to book %s (data file %s, now %s).\n", span, command.bookName,
                  book.dataPath, Counted(count, "record", "records")));
  return kDone;
}

}  // namespace

// A variable counts when it is present, even with an empty value.
bool IsStartedByWebServer(const CgiRequest& request) {
  for (std::string_view name : kWebServerVariables) {
    if (request.Env(name)) return true;
  }
  return false;
}

// For a start by a web server this returns false, so the command line's words never start a
// transfer there.
bool IsBookTransferCommand(const std::vector<std::string_view>& args, const CgiRequest& request) {
  if (args.size() < 2 || (args[1] != kExportOption && args[1] != kImportOption)) return false;
  return !IsStartedByWebServer(request);
}

int RunBookTransfer(const std::vector<std::string_view>& args) {
  // With an empty argument list the product name takes the program's place in the messages.
  const std::string_view program = args.empty() ? kProductName : args[0];
  if (args.size() < 2) return Misused(program, "no command");
  Command command;
  if (std::optional<std::string> problem = ParseCommand(args, command)) {
    return Misused(program, *problem);
  }
  Book book;
  // FindBook prints its own fault, so only the status is returned here.
  if (!FindBook(program, command.bookName, book)) return kRefused;
  return command.isExport ? ExportBook(command, book) : ImportBook(command, book);
}

}  // namespace vellumo
