// Page tests as files: each folder beside this file is one request and the
// answer the program must give it, byte for byte (tests/golden/README.md
// describes the files). A case runs in a fresh folder with the harness's
// fixed clock; the values a request draws at random are masked by their
// exact shape before the answer is compared.
//
// VELLUMO_GOLDEN_CASE=<folder> runs that case alone (each ctest entry does);
// VELLUMO_UPDATE_GOLDEN=1 writes the answers as the new expected files, for
// a change of a page that is meant (scripts/update-golden.sh).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "admin_fixture.h"
#include "book_fixture.h"
#include "markup_balance.h"
#include "posting_fixture.h"
#include "product_version.h"
#include "request_harness.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCasesDir = VELLUMO_GOLDEN_DIR;

// The moment every file of a case's setup/ was last changed: an hour before
// the harness's "now", so that what the program reads from a file's time
// stamp (the feed's Last-Modified and ETag) is the same on every run.
constexpr long long kSetupMoment = vtest::kDefaultNow - 3600;

// The text of the expected answer that stands for the version (product_version.h).
constexpr std::string_view kVersionMark = "{{version}}";
// The texts the program puts the version number in.
struct VersionContext {
  std::string_view before;
  std::string_view after;
};
constexpr VersionContext kVersionContexts[] = {
    {"v", ""},                  // the pages, the banner, the help page
    {"version=\"", "\""},       // the Atom feed's generator
};

// The values that differ from one run to the next, each matched by its
// exact shape and replaced by a fixed mark; nothing else of an answer is
// ever left out of the comparison.
struct Mask {
  const char* what;
  const char* pattern;
  const char* replacement;
};
constexpr Mask kMasks[] = {
    // "<issued>-<nonce>-<signature>": the issue time is the fixed clock's
    // and stays; the nonce is random and the signature is made with the
    // site secret, drawn afresh in every new folder.
    {"form token", "\\b([0-9]{1,12})-[0-9A-F]{32}-[0-9A-F]{64}\\b", "$1-{{nonce}}-{{signature}}"},
    // "<inode>-<size>-<modified>": the size and time stamp are the case's,
    // the inode is wherever the file system put the data file.
    {"the feed's ETag inode", "(^|\n)ETag: \"[0-9]+-([0-9]+-[0-9]+\")", "$1ETag: \"{{inode}}-$2"},
};

struct Case {
  std::string name;  // the folder's name
  fs::path dir;
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every folder holding a request file, by name; or only the one that
// VELLUMO_GOLDEN_CASE names, even when it holds none (its test then fails).
std::vector<Case> Cases() {
  if (const char* only = std::getenv("VELLUMO_GOLDEN_CASE"); only != nullptr && *only != '\0') {
    return {Case{only, kCasesDir / only}};
  }
  std::vector<Case> cases;
  for (const fs::directory_entry& entry : fs::directory_iterator(kCasesDir)) {
    if (entry.is_directory() && fs::exists(entry.path() / "request")) {
      cases.push_back(Case{entry.path().filename().string(), entry.path()});
    }
  }
  std::sort(cases.begin(), cases.end(),
            [](const Case& a, const Case& b) { return a.name < b.name; });
  return cases;
}

// A "<file>.records" file of a setup: one stored entry a line,
// "date|time|address|name|e-mail|message" (the message may hold '|').
std::string RecordsFromText(const std::string& text) {
  std::string bytes;
  for (const std::string& line : Lines(text)) {
    if (line.empty()) continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int n = 0; n < 5; ++n) {
      const std::size_t bar = line.find('|', start);
      fields.push_back(line.substr(start, bar - start));
      start = bar == std::string::npos ? line.size() : bar + 1;
    }
    vtest::StoredEntry entry;
    entry.date = fields[0];
    entry.time = fields[1];
    entry.ip = fields[2];
    entry.name = fields[3];
    entry.email = fields[4];
    entry.message = line.substr(std::min(start, line.size()));
    bytes += vtest::RecordOf(entry);
  }
  return bytes;
}

void SetModified(const std::string& path, long long seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Copies the case's setup/ into the program's folder, a records file as the
// data file it describes.
void CopySetup(const vtest::Sandbox& box, const fs::path& setup) {
  if (!fs::exists(setup)) return;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(setup)) {
    if (!entry.is_regular_file()) continue;
    std::string name = fs::relative(entry.path(), setup).string();
    std::string bytes = ReadBytes(entry.path());
    if (entry.path().extension() == ".records") {
      name = fs::relative(entry.path(), setup).replace_extension().string();
      bytes = RecordsFromText(bytes);
    }
    box.writeFile(name, bytes);
    SetModified(box.path(name), kSetupMoment);
  }
}

struct CaseRequest {
  vtest::Request request;
  std::string tokenPage;  // the query of the page whose form token the body takes
  std::string tokenForm;  // a text of that form's opening tag; the page's first form when empty
};

// The request file: "NAME=value" lines of the CGI variables, exactly those
// the program gets, "@name=value" lines for the runner, "#" comments.
CaseRequest ReadRequest(const Case& c) {
  CaseRequest out;
  vtest::Request& r = out.request;
  r.method.reset();
  r.remoteAddr.reset();
  r.host.reset();
  r.scriptName.reset();
  r.userAgent.reset();
  for (const std::string& line : Lines(ReadBytes(c.dir / "request"))) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    EXPECT_NE(equals, std::string::npos) << c.name << ": a line without '=': " << line;
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (name == "@now") {
      r.now = value;
    } else if (name == "@token-page") {
      out.tokenPage = value;
    } else if (name == "@token-form") {
      out.tokenForm = value;
    } else if (name[0] == '@') {
      ADD_FAILURE() << c.name << ": no such runner setting: " << name;
    } else if (name == "REQUEST_METHOD") {
      r.method = value;  // the harness sends a request with a method through FastCGI too
    } else {
      r.env[name] = value;
    }
  }
  if (fs::exists(c.dir / "body")) r.body = ReadBytes(c.dir / "body");
  return out;
}

// The form token of the page the same client loaded vtest::kFillSeconds
// earlier: longer than the default MinFillSeconds, as a person takes.
std::string TokenOfPage(const vtest::Sandbox& box, const CaseRequest& c) {
  vtest::Request page = c.request;
  page.method = "GET";
  page.body.clear();
  page.env["QUERY_STRING"] = c.tokenPage;
  page.env.erase("CONTENT_TYPE");
  page.env.erase("CONTENT_LENGTH");
  const long long now = page.now ? std::stoll(*page.now) : vtest::kDefaultNow;
  page.now = std::to_string(now - vtest::kFillSeconds);
  const std::string shown = box.run(page).body;
  return c.tokenForm.empty() ? vtest::TokenOn(shown) : vtest::TokenOfForm(shown, c.tokenForm);
}

// The answer with the program's folder, a fresh temporary one in each run,
// as "{{folder}}", and each value of kMasks as its mark.
std::string Masked(std::string answer, const std::string& folder) {
  answer = ReplaceAll(answer, folder, "{{folder}}");
  for (const Mask& mask : kMasks) {
    answer = std::regex_replace(answer, std::regex(mask.pattern), mask.replacement);
  }
  return answer;
}

// The expected file as the program should answer: the version mark read
// as the version the tests expect.
std::string ExpectedAnswer(const std::string& stored) {
  return ReplaceAll(stored, kVersionMark, vtest::kVersionNumber);
}

// The answer as an expected file keeps it: the version in its places as the
// mark, so that a new version leaves every expected file as it is.
std::string StoredAnswer(std::string answer) {
  for (const VersionContext& c : kVersionContexts) {
    const std::string before(c.before);
    const std::string after(c.after);
    answer = ReplaceAll(answer, before + std::string(vtest::kVersionNumber) + after,
                        before + std::string(kVersionMark) + after);
  }
  return answer;
}

// Where two answers part, with the lines around it, for the failure message.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  const std::vector<std::string> want = Lines(expected);
  const std::vector<std::string> got = Lines(actual);
  std::size_t line = 0;
  while (line < want.size() && line < got.size() && want[line] == got[line]) ++line;
  std::ostringstream text;
  text << "first difference at line " << line + 1 << "\n";
  const auto show = [&text, line](const char* label, const std::vector<std::string>& lines) {
    for (std::size_t n = line; n < lines.size() && n < line + 3; ++n) {
      text << label << lines[n] << "\n";
    }
    if (line >= lines.size()) text << label << "(the end)\n";
  };
  show("  expected: ", want);
  show("  answered: ", got);
  return text.str();
}

bool Updating() {
  const char* update = std::getenv("VELLUMO_UPDATE_GOLDEN");
  return update != nullptr && std::string_view(update) == "1";
}

class GoldenPage : public ::testing::TestWithParam<Case> {};

TEST_P(GoldenPage, AnswersAsItsExpectedFile) {
  const Case& c = GetParam();
  ASSERT_TRUE(fs::exists(c.dir / "request")) << c.dir << " holds no request file";
  vtest::Sandbox box;
  CopySetup(box, c.dir / "setup");
  ASSERT_FALSE(HasFatalFailure());
  CaseRequest request = ReadRequest(c);
  if (!request.tokenPage.empty()) {
    const std::string token = TokenOfPage(box, request);
    ASSERT_FALSE(token.empty()) << "the page " << request.tokenPage << " holds no such form token";
    request.request.body = ReplaceAll(request.request.body, "{{token}}", token);
  }
  const vtest::Response answer = box.run(request.request);
  EXPECT_EQ(answer.errorOutput, "");
  const std::string masked = Masked(answer.output, box.dir());
  const std::string stored = StoredAnswer(masked);
  const std::string exitStatus = std::to_string(answer.exitStatus) + "\n";

  if (Updating()) {
    WriteBytes(c.dir / "expected", stored);
    WriteBytes(c.dir / "exit", exitStatus);
    return;
  }
  // Every page closes each element it opens, in order (the feed, no page,
  // is left to the feed reader's test).
  const std::size_t page = masked.find("<html");
  if (page != std::string::npos) {
    EXPECT_EQ(vtest::UnbalancedMarkup(std::string_view(masked).substr(page)), "") << c.name;
  }
  ASSERT_TRUE(fs::exists(c.dir / "expected"))
      << "no expected file yet: scripts/update-golden.sh writes it, for review";
  const std::string expected = ExpectedAnswer(ReadBytes(c.dir / "expected"));
  EXPECT_TRUE(masked == expected)
      << c.name << ": the answer differs from " << (c.dir / "expected").string() << "\n"
      << FirstDifference(expected, masked)
      << "If the change is meant: scripts/update-golden.sh, then review git diff tests/golden.";
  EXPECT_EQ(exitStatus, ReadBytes(c.dir / "exit")) << c.name << ": the exit status";
}

INSTANTIATE_TEST_SUITE_P(Golden, GoldenPage, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
