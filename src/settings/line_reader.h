#pragma once
// The bounded line reader shared by the readers of the program's text files
// (the block list, the keyword list, the mail template).
#include <cstdio>
#include <string>

namespace vellumo {

// Reads one line of at most maxLength characters into buffer. A TAB becomes
// tabWidth spaces when tabWidth is at least 1 and stays a TAB otherwise; CRs
// are dropped; the line ends at an LF or at the end of the file. With
// discardRest, the rest of a line longer than maxLength is read and thrown
// away up to its LF (or a 0xFF byte, or the end of the file), so the next
// call starts at the following line.
//
// Returns 10 (LF) when characters were stored and the file then ended;
// otherwise the last byte read: 10 at a normal line end, -1 at the end of the
// file with nothing stored, the byte that stopped the discarding, or the last
// byte of a line cut without discarding. Callers read until the file reports
// its end, not by this result.
//
// A rest that runs on for 200,000 bytes is no text file the program wrote or
// could use: the process then ends with "Fatal loop error in fgetstr()\n" and
// status 1.
int fgetstr(std::string& buffer, int maxLength, std::FILE* file, int tabWidth, bool discardRest);

}  // namespace vellumo
