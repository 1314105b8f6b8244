#pragma once
// The bounded line reader shared by the readers of the program's text files
// (the block list, the keyword list, the mail template).
#include <cstdio>
#include <string>

namespace vellumo {

// The result of a line whose rest ran on for kMaxDiscardedBytes without an
// end: the first maxLength characters are in the buffer and the file stands
// somewhere inside the rest. Such a line is no text that a person wrote or
// that the program could use (an administrator's list saved with lone CRs
// for line ends reads as one line of a megabyte): the caller skips it or
// stops reading, and the request goes on.
constexpr int kRunawayLine = -2;

// How much of a line's rest the reader throws away before it gives up on
// the line.
constexpr long kMaxDiscardedBytes = 200000;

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
// A rest that runs on for kMaxDiscardedBytes gives kRunawayLine; the next
// call then reads on inside the same line. SkipRunawayLine passes over the
// rest of it.
int fgetstr(std::string& buffer, int maxLength, std::FILE* file, int tabWidth, bool discardRest);

// Passes over the rest of a line for which fgetstr gave kRunawayLine, up to
// the end that fgetstr would have stopped at (an LF, a 0xFF byte or the end
// of the file), however long it is. The file must be a regular file: this
// stops only at one of those ends.
void SkipRunawayLine(std::FILE* file);

}  // namespace vellumo
