/*
 * Keeps what a signal handler needs to give the terminal back, and the handlers that use it.
 * RestoreTerminalNow runs only while active is set: it writes the prepared bytes, sets the saved
 * termios and puts the descriptor flags back. The resize and continue handlers only leave notes.
 * The resize handler also writes a byte to the wake pipe so that a blocked poll returns.
 */
#include "terminal/restore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "console/signals.h"

SignalSafeRestore restoreState;
int wakePipe[2] = {-1, -1};
volatile sig_atomic_t resizePending = 0;
volatile sig_atomic_t continuePending = 0;

namespace {

// The descriptors the terminal is driven through.
constexpr int TerminalDescriptors[] = {STDIN_FILENO, STDOUT_FILENO};
int foundFlags[std::size(TerminalDescriptors)] = {-1, -1};

}  // namespace

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd, data, length);
    // EINTR retries; any other error, or a write of nothing, gives up and leaves the rest
    // unwritten.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
}

void KeepDescriptorsBlocking() {
  for (int fd : TerminalDescriptors) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
}

void SaveDescriptorFlags() {
  for (size_t i = 0; i < std::size(TerminalDescriptors); ++i) foundFlags[i] = fcntl(TerminalDescriptors[i], F_GETFL);
}

void PutBackDescriptorFlags() {
  for (size_t i = 0; i < std::size(TerminalDescriptors); ++i) {
    if (foundFlags[i] >= 0) fcntl(TerminalDescriptors[i], F_SETFL, foundFlags[i]);
  }
}

namespace {

void RestoreTerminalNow() {
  if (!restoreState.active) return;
  // Cleared before writing, so a second entry returns at once instead of writing the bytes again.
  restoreState.active = 0;
  WriteAll(STDOUT_FILENO, restoreState.bytes, restoreState.length);
  tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.original);
  PutBackDescriptorFlags();
}

void OnContinue(int) { continuePending = 1; }

void OnResize(int) {
  // errno is kept and put back because write may change it under the interrupted code.
  const int savedErrno = errno;
  resizePending = 1;
  if (wakePipe[1] >= 0) {
    [[maybe_unused]] ssize_t ignored = write(wakePipe[1], "r", 1);
  }
  errno = savedErrno;
}

}  // namespace

void InstallSignalHandlers() {
  ProgramSignalHandlers handlers;
  handlers.crashRestore = RestoreTerminalNow;
  handlers.continued = OnContinue;
  handlers.resized = OnResize;
  InstallProgramSignals(handlers);
}

bool OpenWakePipe() {
  if (pipe(wakePipe) != 0) return false;
  for (int fd : wakePipe) {
    // Non-blocking, so a full pipe cannot stall the handler's write and the draining reads stop
    // once it is empty.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  return true;
}

void CloseWakePipe() {
  for (int& fd : wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}
