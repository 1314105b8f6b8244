#pragma once
// Running a checking script of tests/tools/ with the system's python3, for
// outputs best judged by an independent reader (feedparser, Python's json
// and csv modules). The scripts print "<scope> <key> <hex>" lines (hex: the
// value's UTF-8 bytes) and "entry begin" before each entry.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vellumo {

struct ToolRun {
  int status = -1;     // 77: what the script needs is not installed
  std::string output;  // for a failure message
};

inline ToolRun RunPythonTool(const std::string& script, const std::string& arguments) {
  // Debian's own python3 first: Debian's python3-* packages go with it.
  const std::string python =
      std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const std::string command =
      python + " " + VELLUMO_TEST_TOOLS + "/" + script + " " + arguments + " 2>&1";
  ToolRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (run.status == 127) run.status = 77;  // no python3 at all
  return run;
}

using ToolValues = std::map<std::string, std::string>;

struct ToolReport {
  std::map<std::string, ToolValues> scopes;  // values outside entries, by scope
  std::vector<ToolValues> entries;
};

inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t n = 0; n + 1 < hex.size(); n += 2) {
    bytes.push_back(static_cast<char>(std::stoi(hex.substr(n, 2), nullptr, 16)));
  }
  return bytes;
}

// Lines of "key hex" (withScope false) or "scope key hex"; values of the
// scope "entry", or of any key after "entry begin" when withScope is false,
// go to the current entry.
inline ToolReport ReadToolReport(const std::string& output, bool withScope) {
  ToolReport report;
  std::size_t start = 0;
  for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = output.substr(start, end - start);
    if (line == "entry begin") {
      report.entries.emplace_back();
      continue;
    }
    std::string scope = "entry";
    std::string rest = line;
    if (withScope) {
      const std::size_t space = line.find(' ');
      if (space == std::string::npos) continue;
      scope = line.substr(0, space);
      rest = line.substr(space + 1);
    }
    const std::size_t space = rest.find(' ');
    const std::string key = rest.substr(0, space);
    const std::string value = space == std::string::npos ? "" : FromHex(rest.substr(space + 1));
    if (scope == "entry" && !report.entries.empty()) {
      report.entries.back()[key] = value;
    } else {
      report.scopes[scope][key] = value;
    }
  }
  return report;
}

}  // namespace vellumo
