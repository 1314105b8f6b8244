// Times the two list checks a request may make, on large lists:
// - IsListed against a block list of 100,000 lines that does not list the
//   client, so every line is read and matched (wildcard patterns, with
//   environment conditions on, as a book has by default);
// - FindKeyword against a keyword list of 10,000 lines, with a message that
//   holds none of them (every line read and searched for), once for a short
//   message and once for one of the full 4096 characters.
//
//   list_files_bench [iterations]     (50 by default)
//
// Build it with the rest of the program (add_subdirectory(bench) from the top
// level, then build list_files_bench), or straight against a built library:
//   g++ -O2 -std=c++17 -Isrc bench/list_files_bench.cpp build/libvellumo_core.a
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "access/list_files.h"

namespace {

double MillisecondsEach(int iterations, const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) work();
  std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / iterations;
}

// Lines like the ones the program appends, a few hand-made patterns and
// comments among them; none covers 192.168.7.7.
std::string BlockList(int lines) {
  std::string list = "# Addresses blocked by hand and by the guestbook\r\n";
  for (int i = 1; i < lines; ++i) {
    std::string address = "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) +
                          "." + std::to_string(i % 256);
    if (i % 1000 == 0) {
      list += "172.16.*\r\n";
    } else {
      list += address + " ; Blocked on 05/06/2011 at 14:03:09\r\n";
    }
  }
  return list;
}

std::string KeywordList(int lines) {
  std::string list = "; Words no message may contain\r\n";
  for (int i = 1; i < lines; ++i) list += "spamword" + std::to_string(i) + "\r\n";
  return list;
}

// Ordinary guestbook prose of the given length, no keyword in it.
std::string Message(std::size_t length) {
  const std::string sentence = "Lovely site, we enjoyed our stay at the Old Mill very much! ";
  std::string text;
  while (text.size() < length) text += sentence;
  return text.substr(0, length);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellumo;
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 50;
  std::string dir = (std::filesystem::temp_directory_path() / "vellumo-bench-XXXXXX").string();
  if (iterations < 1 || mkdtemp(dir.data()) == nullptr) return 1;
  const std::string blockPath = dir + "/Vellumo-ipblock.txt";
  const std::string keywordPath = dir + "/Vellumo-keywords.txt";
  std::ofstream(blockPath, std::ios::binary) << BlockList(100000);
  std::ofstream(keywordPath, std::ios::binary) << KeywordList(10000);
  const std::string shortMessage = Message(300);
  const std::string longMessage = Message(4096);
  if (IsListed("192.168.7.7", blockPath, true, true).listed ||
      !IsListed("10.1.0.7", blockPath, true, true).listed ||
      FindKeyword(keywordPath, longMessage).keyword ||
      !FindKeyword(keywordPath, "x SPAMWORD9999 x").keyword) {
    return 1;
  }

  double blocked = MillisecondsEach(iterations, [&] { IsListed("192.168.7.7", blockPath, true, true); });
  double shortText = MillisecondsEach(iterations, [&] { FindKeyword(keywordPath, shortMessage); });
  double longText = MillisecondsEach(iterations, [&] { FindKeyword(keywordPath, longMessage); });

  std::printf("IsListed, 100,000-line block list (%lld bytes), not listed: %8.2f ms\n",
              static_cast<long long>(std::filesystem::file_size(blockPath)), blocked);
  std::printf("FindKeyword, 10,000 keywords, 300-character message:      %8.2f ms\n", shortText);
  std::printf("FindKeyword, 10,000 keywords, 4096-character message:     %8.2f ms\n", longText);
  std::printf("(%d iterations each)\n", iterations);
  std::filesystem::remove_all(dir);
  return 0;
}
