// A real alert through a real mail program: bsd-mailx's `mail`, handing the
// message to the system's sendmail (dma on the project's machines), which
// delivers it to the local mailbox of the user running the test. The test
// sets the alert up as the README shows and reads the message back from the
// mailbox. It skips itself where those programs are not installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "scratch_dir.h"
#include "support/mail_alert.h"

namespace vellumo {
namespace {

using std::string;

constexpr const char* kMailProgram = "/usr/bin/mail";
constexpr const char* kSendmail = "/usr/sbin/sendmail";
constexpr const char* kMailboxFolder = "/var/mail";
constexpr auto kDeliveryWait = std::chrono::seconds(30);

string UserName() {
  const passwd* user = getpwuid(geteuid());
  return user != nullptr ? user->pw_name : "";
}

// The mailbox from the line that opens the message with this subject on, or
// "" when it has not arrived in time. Delivery may go on in the background
// after the mail program has ended.
string AwaitMessage(const string& mailbox, const string& subject) {
  const auto deadline = std::chrono::steady_clock::now() + kDeliveryWait;
  for (;;) {
    std::ifstream in(mailbox, std::ios::binary);
    const string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = text.find("Subject: " + subject);
    if (at != string::npos) return text.substr(at);
    if (std::chrono::steady_clock::now() > deadline) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TEST(MailDelivery, AlertArrivesInTheLocalMailbox) {
  const string user = UserName();
  if (!std::filesystem::exists(kMailProgram) || !std::filesystem::exists(kSendmail) ||
      !std::filesystem::is_directory(kMailboxFolder) || user.empty()) {
    GTEST_SKIP() << "needs a mail program and a local mail transport (Debian: bsd-mailx, dma)";
  }
  ScratchDir box;
  box.write("alert.txt", "$default\nBook: $bookname\nFrom: $name ($ip)\n");
  NewEntryAlert alert;
  alert.clientAddress = "10.0.0.7";
  alert.bookName = "Family";
  alert.logPath = box.path("Family.csv");
  alert.tempDirectory = box.dir() + "/";
  alert.smtpApplication = kMailProgram;
  alert.smtpCommand = "-s \"New entry from $name\" " + user + " < $mailbody";
  alert.smtpTemplate = box.path("alert.txt");
  alert.smtpAlertLevel = 2;
  alert.title = "Family Book";
  alert.entryTime = MakeTimeValue(2011, 6, 1, 14, 3, 9);
  // A name no earlier run has used, so the message found is this one; its
  // quote and semicolon are gone from the subject, kept in the body.
  alert.keptName = "Ann 'x'; " + std::to_string(getpid()) + "-" +
                   std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
  alert.eventText = "New-Entry";
  SendNewEntryAlert(alert);

  string subjectName = alert.keptName;
  subjectName.erase(std::remove_if(subjectName.begin(), subjectName.end(),
                                   [](char c) { return c == '\'' || c == ';'; }),
                    subjectName.end());
  const string message = AwaitMessage(string(kMailboxFolder) + "/" + user, "New entry from " + subjectName);
  ASSERT_FALSE(message.empty()) << "no message in the mailbox of " << user;
  EXPECT_NE(message.find("Vellumo alert: 01/06/2011 at 14:03:09"), string::npos) << message;
  EXPECT_NE(message.find("Book: Family Book"), string::npos) << message;
  EXPECT_NE(message.find("From: " + alert.keptName + " (10.0.0.7)"), string::npos) << message;
}

}  // namespace
}  // namespace vellumo
