#pragma once
// Waiting. (Nothing ends the process but a return from main: a FastCGI
// worker answers request after request.)

namespace vellumo {

// Waits the whole time even when a signal interrupts the wait. Negative or
// zero durations return at once.
void SleepSeconds(int seconds);
void SleepMilliseconds(int milliseconds);

}  // namespace vellumo
