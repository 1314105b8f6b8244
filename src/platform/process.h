#pragma once
// Ending the process and waiting. Every road out of a request that does not
// return to main goes through EndProcess, so what was written to the client
// always leaves before the process ends.

namespace vellumo {

// Hands the pending output to the web server and ends the process.
[[noreturn]] void EndProcess(int status);

// Waits the whole time even when a signal interrupts the wait. Negative or
// zero durations return at once.
void SleepSeconds(int seconds);
void SleepMilliseconds(int milliseconds);

}  // namespace vellumo
