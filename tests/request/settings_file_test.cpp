/*
 * Runs the program in a fresh sandbox with the settings file absent, set to change the headers, or
 * replaced by a directory, and checks the answer and what the file holds afterwards.
 */
#include <gtest/gtest.h>

#include "book_fixture.h"
#include "request_harness.h"



namespace {

TEST(SettingsFile, FirstRequestCreatesItWithTheProgramDefaults) {
  vtest::Sandbox box;
  vtest::Response r = box.get("book=Family");
  EXPECT_TRUE(r.hasHeader("Content-type: text/html; charset=windows-1252"));
  // The file the first request writes holds only the [Config] section, with CRLF line ends.
  EXPECT_EQ(box.readFile("Vellumo.ini"),
            "[Config]\r\nAdminFilter=127.0.0.1\r\nAllowNewBooks=True\r\nSecurePost=False\r\n"
            "WildcardIPBlock=True\r\nRawCGI=False\r\nBlockHotmail=False\r\n"
            "DeleteBackups=False\r\nAutoConvertDB=False\r\n");
}

TEST(SettingsFile, HeaderSettingsGovernPagesAfterStartUp) {
  vtest::Sandbox box;
  box.writeFile("Vellumo.ini", "[Config]\r\nSendHeader=0\r\n");
  vtest::Response quiet = box.get("book=Family");
  // SendHeader=0 drops every header line, so the output opens with the doctype itself.
  EXPECT_TRUE(quiet.headers.empty());
  EXPECT_EQ(quiet.output.rfind("<!DOCTYPE html>\n<html lang=\"en\">", 0), 0u);

  box.writeFile("Vellumo.ini", "[Config]\r\nRawCGI=1\r\n");
  vtest::Response raw = box.get("book=Family");
  ASSERT_FALSE(raw.headers.empty());
  // RawCGI makes the first line a full HTTP status line.
  EXPECT_EQ(raw.headers[0], "HTTP/1.0 200 OK");
}

TEST(SettingsFile, HelpIgnoresTheHeaderSettings) {
  vtest::Sandbox box;
  box.writeFile("Vellumo.ini", "[Config]\r\nSendHeader=0\r\nRawCGI=1\r\n");
  vtest::Response r = box.get("help");
  // Help keeps the usual header lines whatever the two settings say.
  EXPECT_EQ(r.output.rfind(vtest::PageHeaderLines(), 0), 0u);
}

TEST(SettingsFile, UnreadableSettingsFileDoesNotMakeTheRequestWait) {
  vtest::Sandbox box;
  box.writeFile("Vellumo.ini/placeholder", "");  // a directory where the file should be
  vtest::Request request;
  request.query = "book=Family";
  // The run must end by itself well inside the ten seconds it is given.
  request.timeoutSeconds = 10;
  vtest::Response r = box.run(request);
  EXPECT_NE(r.exitStatus, -1);
  EXPECT_LT(r.seconds, 5.0);
}

}  // namespace
