#pragma once
// The terminal side of a console start: text colours and the key wait. Both
// act only on a terminal, so a console start whose output goes to a file or
// a pipe gets plain text, and one without a keyboard never waits.
#include <string>
#include <string_view>

#include "text/output.h"

namespace vellumo {

// Console text attributes: low four bits the text colour, high four bits the
// background; in each, 1 blue, 2 green, 4 red, 8 bright.
constexpr int kColourWhiteOnBlue = 0x1F;
constexpr int kColourGreyOnBlack = 0x07;
constexpr int kColourRedOnBlack = 0x0C;

bool IsOutputTerminal();
bool IsInputTerminal();

// The ANSI sequence that gives an attribute's colours. Grey on black, the
// console's usual colours, gives the terminal's own colours back, and a
// black background is left to the terminal, so the banner suits light and
// dark terminals alike.
std::string ConsoleColourSequence(int attribute);

// Switches the colours of the text that follows, when standard output is a terminal.
void SetConsoleColour(Output& out, int attribute);

// Discards keys already typed, prints the prompt, waits for one key press and
// ends the line. The wait happens only when standard input is a terminal;
// otherwise the prompt and the line end are printed and it returns at once.
void PromptForKey(Output& out, std::string_view prompt);

}  // namespace vellumo
