#pragma once
// The program's command-line front for a book's owner, beside the CGI
// program in the same executable:
//
//   Vellumo --export NAME [--format json|csv]   prints the book's entries
//   Vellumo --import NAME FILE [--dry-run]      appends the entries of FILE
//
// Run in the program's folder, it finds a book's data file as a request does
// (the book's DataFile in Vellumo.ini beside the program, else NAME.dat
// there). The formats are those of store/book_export.h. Results go to
// standard output, faults to standard error; the exit status is 0 on
// success, 1 when the work was refused or failed (nothing is then changed),
// 2 for a command line it does not understand.
//
// A web server never gets here: some (Apache's mod_cgi among them) pass the
// words of a query string without "=" as command-line arguments, so
// "?--export+Family" would otherwise hand any visitor the whole book with
// every e-mail and address in it. The options count only when none of the
// variables a web server sets is present.
#include <string_view>
#include <vector>

#include "cgi/cgi_request.h"

namespace vellumo {

// The command lines of the book transfer, for a usage message: both lines
// name the program.
inline constexpr std::string_view kBookTransferUsage =
    "Usage: %s --export NAME [--format json|csv]\n"
    "       %s --import NAME FILE [--dry-run]\n"
    "Export prints the entries of book NAME; import adds the entries of FILE\n"
    "(.json or .csv, as export writes them) to it in date order.\n";

// Whether the environment holds any of the variables a web server sets: then
// the arguments are a visitor's query words, never a command.
bool IsStartedByWebServer(const CgiRequest& request);

// args: the program's arguments as main received them, its own path first;
// request: what the process environment holds.
bool IsBookTransferCommand(const std::vector<std::string_view>& args, const CgiRequest& request);
int RunBookTransfer(const std::vector<std::string_view>& args);

}  // namespace vellumo
