// Times a request's settings load against the cost of starting a process.
//
//   settings_load_bench [iterations]     (10,000 by default)
//
// A realistic settings file (the Config section and three books) is written
// to a temporary directory and loaded for one book again and again:
// - cold: every load starts without a snapshot, as each request's process does;
// - warm: the snapshot is kept, so each key costs a check that the file is
//   unchanged;
// - reopened per key: the file is read afresh for every key, the way a reader
//   without a snapshot works;
// - process start: fork and exec of /bin/true, waited for.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "settings/ini.h"
#include "settings/settings.h"

namespace {

constexpr char kConfig[] =
    "[Config]\r\nAdminFilter=127.0.0.1 192.168.1.*\r\nAllowNewBooks=True\r\nSecurePost=True\r\n"
    "WildcardIPBlock=True\r\nRawCGI=False\r\nBlockHotmail=False\r\nDeleteBackups=False\r\n"
    "AutoConvertDB=False\r\nSMTPApplication=/usr/sbin/sendmail\r\nSMTPCommand=-t -i\r\n"
    "SMTPTemplate=/srv/vellumo/mail.txt\r\nHelpIndex=/srv/vellumo/help.html\r\n"
    "TempPath=/var/tmp/vellumo\r\nPurgeTempFiles=True\r\nSleepDelay=5\r\nUseGeoIP=False\r\n";

std::string Book(const std::string& name, int records) {
  return "\r\n[" + name + "]\r\nRecordCount=" + std::to_string(records) +
         "\r\nCSSFile=/css/" + name + ".css\r\nDataFile=/srv/vellumo/" + name +
         ".dat\r\nLogFile=/srv/vellumo/" + name +
         ".csv\r\nIPBlockFile=/srv/vellumo/Vellumo-ipblock.txt\r\n"
         "KeywordFile=/srv/vellumo/Vellumo-keywords.txt\r\nTitle=The " + name +
         " guestbook\r\nAdminFilter=127.0.0.1\r\nHost=www.example.org\r\nAllowLinks=True\r\n"
         "AllowHTML=False\r\nBlockHotmail=True\r\nSpamFilter=True\r\nShowAdminLink=False\r\n"
         "ShowFrame=True\r\nSMTPAlertLevel=1\r\nTableWidth=640\r\nRecordsPerPage=15\r\n"
         "Locked=False\r\n";
}

double MicrosecondsEach(int iterations, const std::function<void()>& work) {
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) work();
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - started;
  return spent.count() / iterations;
}

void StartTrivialProcess() {
  pid_t child = fork();
  if (child == 0) {
    execl("/bin/true", "true", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellumo;
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 10000;
  std::string dir = (std::filesystem::temp_directory_path() / "vellumo-bench-XXXXXX").string();
  if (iterations < 1 || mkdtemp(dir.data()) == nullptr) return 1;
  const std::string path = dir + "/Vellumo.ini";
  std::ofstream(path, std::ios::binary)
      << kConfig << Book("Family", 120) << Book("Club", 4711) << Book("Travel", 9);
  const SettingsInputs inputs{path, dir + "/", "Club", "Club"};
  const std::string keys[] = {"AdminFilter", "SetupFilter", "SMTPApplication", "Title", "Host"};

  LoadedSettings check = LoadSettings(inputs);
  if (check.recordCount != 4711 || check.book.recordsPerPage != 15) return 1;

  double cold = MicrosecondsEach(iterations, [&] {
    ForgetIniSnapshots();
    LoadSettings(inputs);
  });
  double warm = MicrosecondsEach(iterations, [&] { LoadSettings(inputs); });
  // 48 keys, as many as one load reads.
  double reopened = MicrosecondsEach(iterations, [&] {
    for (int k = 0; k < 48; ++k) {
      ForgetIniSnapshots();
      GetIniString(path, k % 2 ? "Config" : "Club", keys[k % 5]);
    }
  });
  double process = MicrosecondsEach(iterations, StartTrivialProcess);

  std::printf("settings load, cold snapshot:   %8.2f us per load\n", cold);
  std::printf("settings load, warm snapshot:   %8.2f us per load\n", warm);
  std::printf("file reread for each key:       %8.2f us per load\n", reopened);
  std::printf("fork + exec /bin/true + wait:   %8.2f us per process\n", process);
  std::printf("(%d iterations each)\n", iterations);
  std::filesystem::remove_all(dir);
  return 0;
}
