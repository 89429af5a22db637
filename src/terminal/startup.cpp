// Taking the local terminal and giving it back: the checks before, the
// modes, signals and flags saved, the backend installed; and why a start
// failed, in one line.
#include "terminal/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/signals.h"
#include "terminal/restore.h"
#include "terminal/termfacts.h"
#include "terminal/terminal_backend.h"

namespace {

const char* const NoTerminalMessage =
    "yoxapp: standard input and output must be a terminal\n";

TerminalBackend terminalBackend;
bool started = false;

// Why the terminal could not be taken. ncurses does not keep the errno of
// its failed open, so a shortage of descriptors (the terminal description
// could not be opened) is found by opening one more, with everything the
// start had open still open; otherwise the terminal type has no usable
// description.
void ReportStartError(int error) { std::fprintf(stderr, "yoxapp: cannot start the terminal: %s\n", std::strerror(error)); }

void ReportStartFailure() {
  const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (probe < 0) {
    ReportStartError(errno);
    return;
  }
  close(probe);
  const char* term = std::getenv("TERM");
  std::fprintf(stderr, "yoxapp: cannot drive a terminal of type \"%s\"\n", term ? term : "");
}

}  // namespace

bool StartTerminalConsole() {
  if (started) return true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fputs(NoTerminalMessage, stderr);
    return false;
  }
  ChooseUtf8Locale();
  tcgetattr(STDIN_FILENO, &restoreState.original);
  if (!OpenWakePipe()) {
    ReportStartError(errno);
    return false;
  }
  SaveDescriptorFlags();
  KeepDescriptorsBlocking();
  InstallSignalHandlers();
  if (!terminalBackend.Open()) {
    RemoveProgramSignals();
    PutBackDescriptorFlags();
    ReportStartFailure();
    CloseWakePipe();
    return false;
  }
  started = true;
  ResetConsole();
  SetConsoleBackend(&terminalBackend);
  return true;
}

void StopTerminalConsole() {
  if (!started) return;
  if (CurrentConsoleBackend() == &terminalBackend) SetConsoleBackend(nullptr);
  terminalBackend.Close();
  RemoveProgramSignals();
  CloseWakePipe();
  started = false;
}
