#include "board/callerlock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

CallerLock LockCallerFolder(int folderDescriptor) {
  // A descriptor of our own: the lock belongs to it, not to the caller's.
  const int lockDescriptor = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (lockDescriptor < 0) return CallerLock::Failed;
  int result;
  do {
    result = ::flock(lockDescriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return CallerLock::Taken;  // held until the process ends
  const bool busy = errno == EWOULDBLOCK;
  ::close(lockDescriptor);
  return busy ? CallerLock::Busy : CallerLock::Failed;
}
