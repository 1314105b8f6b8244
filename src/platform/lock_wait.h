#pragma once
// Taking a flock with a deadline, for the locks of platform/ only.

namespace vellumo {

// Asks for the lock (LOCK_SH or LOCK_EX) on the open file without blocking,
// again and again, until it is had or waitMilliseconds have passed.
// 1: had; 0: still held by another at the end of the wait; -1: failed.
int LockWithin(int fd, int operation, int waitMilliseconds);

}  // namespace vellumo
