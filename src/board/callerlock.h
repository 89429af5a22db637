// One session at a time per caller folder. Two nodes may run the door for
// the same alias at once; the second must not write into the folder the
// first is writing in. The lock is an exclusive flock on the folder itself,
// held by the descriptor until the process ends, however it ends.
#pragma once

enum class CallerLock {
  Taken,    // this session owns the folder
  Busy,     // another session of the same caller holds it
  Failed,   // the file system cannot lock; the session goes on unlocked
};

// Locks the open folder without waiting. Taken keeps a descriptor of its own
// open for the rest of the process (closed on exec); it holds the lock.
CallerLock LockCallerFolder(int folderDescriptor);
