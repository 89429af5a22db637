// The program's signals while a console backend holds the terminal or the
// caller's connection. A signal that would end the program is kept blocked
// while the program runs and let in only inside the backend's one wait
// (WaitLettingSignalsIn); its handler only records it, and the backend then
// ends the program in normal context (EndProgramBySignal): the hangup hook
// keeps the file, the backend gives its terminal or connection back, and the
// signal is raised again with its default action. Crash signals cannot wait:
// the crash procedure runs inside the handler, then the program dies.
// SIGPIPE and SIGXFSZ are ignored, so that EPIPE and EFBIG come back from
// write as errors to be handled; SIGINT, SIGQUIT and SIGTSTP are ignored as
// keys that must not stop the program.
#pragma once

#include <poll.h>
#include <signal.h>

#include "console/hangup.h"

struct ProgramSignalHandlers {
  // Gives the terminal or connection back from inside a crash signal's
  // handler: async-signal-safe calls only.
  void (*crashRestore)() = nullptr;
  // Recorded like an ending signal and let in at the waits; nullptr leaves
  // SIGCONT its default action.
  void (*continued)(int) = nullptr;
  // Called at once, restarting what it interrupts; nullptr leaves SIGWINCH
  // its default action.
  void (*resized)(int) = nullptr;
};

// Installs the dispositions and blocks the ending signals (and SIGCONT where
// it is handled). A signal the program was started with ignored (nohup)
// stays ignored.
void InstallProgramSignals(const ProgramSignalHandlers& handlers);
// Puts back the dispositions and the signal mask as they were found. A
// signal still held back is let in here.
void RemoveProgramSignals();

// ppoll with the ending signals let in; timeoutMs -1 waits without limit.
int WaitLettingSignalsIn(pollfd* watched, nfds_t count, int timeoutMs);

// The first ending signal let in, 0 for none.
int PendingEndingSignal();

// Ends the program for sig in normal context: the hangup hook (skipped when
// a second signal comes while it runs), then giveBack, then death by the
// signal's default action.
[[noreturn]] void EndProgramBySignal(int sig, void (*giveBack)());

// Ends the program by the signal's default action; the exit status is the
// shell's 128 + signal where that action is held off.
[[noreturn]] void DieBySignal(int sig);
