// Vellumo: one HTTP request, one run. The request driver is in request.cpp;
// started from a command line with --export or --import, the program is the
// owner's tool for a book's entries instead (book_transfer.cpp).
#include <string_view>
#include <vector>

#include "book_transfer.h"
#include "request.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv, argv + argc);
  if (vellumo::IsBookTransferCommand(args)) return vellumo::RunBookTransfer(args);
  return vellumo::RunRequest(argc, argv);
}
