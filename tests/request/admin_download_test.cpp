// The administration page's download of the whole book: the file the
// command line's export writes, sent as an attachment that no cache keeps,
// and only to the administrator's own signed form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "admin_fixture.h"

namespace {

using vtest::AdminBook;
using vtest::FormField;
using vtest::Request;
using vtest::Response;

// Fetches the administration page, takes the token of the form whose action holds "&export", and
// posts the export with that token and the chosen format, as the administrator's browser would.
Response Download(const AdminBook& book, const std::string& format) {
  const std::string token = vtest::TokenOfForm(book.get("admin").body, "&export");
  return book.postSigned("admin&export", {{"format", format}}, token);
}

// Resetting the method, host, script name, user agent and remote address leaves no request
// environment, so the run is taken as a command line; only the arguments select the book and
// format.
Response CommandLineExport(const AdminBook& book, const std::string& format) {
  Request request;
  request.argv0 = "./Vellumo";
  request.method.reset();
  request.host.reset();
  request.scriptName.reset();
  request.userAgent.reset();
  request.remoteAddr.reset();
  request.args = {"--export", "Family", "--format", format};
  return book.box.run(request);
}

// Each format's download must come as an attachment that caches may not store, and its body must
// match, byte for byte, what the command-line export prints for the same format.
TEST(AdminDownload, TheCommandLinesExportAsAnAttachment) {
  AdminBook book(3);
  struct Case {
    const char* format;
    const char* type;
  };
  const Case cases[] = {{"json", "Content-type: application/json; charset=utf-8"},
                        {"csv", "Content-type: text/csv; charset=utf-8; header=present"}};
  for (const Case& c : cases) {
    const Response out = Download(book, c.format);
    EXPECT_EQ(out.exitStatus, 0) << c.format;
    EXPECT_TRUE(out.hasHeader(c.type)) << c.format;
    EXPECT_TRUE(out.hasHeader(std::string("Content-Disposition: attachment; filename=\"Family-"
                                          "2011-06-01.") + c.format + "\""))
        << c.format;
    EXPECT_TRUE(out.hasHeader("Cache-Control: no-store")) << c.format;
    const Response command = CommandLineExport(book, c.format);
    ASSERT_EQ(command.exitStatus, 0) << command.errorOutput;
    EXPECT_EQ(out.body, command.output) << c.format;
  }
  EXPECT_NE(book.box.readFile("Family.csv").find("\"Book-Exported\",\"csv\""), std::string::npos);
}

// A link, another site's form, a stale page or another address gets no file.
TEST(AdminDownload, OnlyTheAdministratorsSignedForm) {
  AdminBook book(3, "[Config]\nAdminFilter=127.0.0.1\n");
  const std::string token = vtest::TokenOfForm(book.get("admin").body, "&export");
  ASSERT_FALSE(token.empty());
  // A genuine token, but one signed for the lock form, which must not open the export.
  const std::string lockToken = vtest::TokenOfForm(book.get("admin").body, "&lock");
  struct Case {
    const char* what;
    Response out;
    const char* status;
  };
  const std::vector<FormField> csv{{"format", "csv"}};
  // Every request runs while the array is built; a plain GET link gets no status to check, because
  // it shows the administration view instead.
  const Case cases[] = {
      {"a link", book.get("admin&export&format=csv"), nullptr},
      {"no token", book.postAs("admin&export", csv, "127.0.0.1", {}), "Status: 403 Forbidden"},
      {"another form's token", book.postSigned("admin&export", csv, lockToken),
       "Status: 403 Forbidden"},
      {"another address", book.postSigned("admin&export", csv, token, "10.0.0.9"),
       "Status: 403 Forbidden"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.out.output.find("Content-Disposition"), std::string::npos) << c.what;
    // A quoted CSV field starting with a visitor's name would mean the book leaked into the body.
    EXPECT_EQ(c.out.body.find("Visitor 1\","), std::string::npos) << c.what;
    if (c.status != nullptr) {
      EXPECT_TRUE(c.out.hasHeader(c.status)) << c.what;
    }
  }
  EXPECT_EQ(vtest::AdminLegend(cases[0].out.body), "Record 3 of 3");
}

}  // namespace
