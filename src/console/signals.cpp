#include "console/signals.h"

#include <unistd.h>

#include <csignal>

namespace {

enum class SignalRole {
  Ending,     // recorded, acted on in the next wait (the default role)
  Crash,      // the crash procedure at once, then death
  Ignored,    // keys and broken pipes/limits that must not stop the program
  Continued,  // recorded, acted on by the backend in the next wait
  Resized,    // the backend's handler at once
  Untouched,  // default actions that end nothing, and the uncatchable two
};

struct SignalRoleRow {
  int signal;
  SignalRole role;
};

// Every signal not named here ends the program and is caught as Ending.
constexpr SignalRoleRow SignalRoles[] = {
    {SIGSEGV, SignalRole::Crash},      {SIGBUS, SignalRole::Crash},      {SIGFPE, SignalRole::Crash},
    {SIGILL, SignalRole::Crash},       {SIGABRT, SignalRole::Crash},     {SIGINT, SignalRole::Ignored},
    {SIGQUIT, SignalRole::Ignored},    {SIGTSTP, SignalRole::Ignored},   {SIGPIPE, SignalRole::Ignored},
    {SIGXFSZ, SignalRole::Ignored},    {SIGCONT, SignalRole::Continued}, {SIGWINCH, SignalRole::Resized},
    {SIGCHLD, SignalRole::Untouched},  {SIGURG, SignalRole::Untouched},  {SIGTTIN, SignalRole::Untouched},
    {SIGTTOU, SignalRole::Untouched},  {SIGKILL, SignalRole::Untouched}, {SIGSTOP, SignalRole::Untouched},
};

SignalRole RoleOf(int sig) {
  for (const SignalRoleRow& row : SignalRoles) {
    if (row.signal == sig) return row.role;
  }
  return SignalRole::Ending;
}

// The numbers signals go up to, real-time ones included.
int SignalCount() { return SIGRTMAX + 1; }

// Touched by the handlers, with async-signal-safe calls only.
volatile sig_atomic_t endingSignal = 0;  // the first ending signal let in, 0 for none
void (*crashRestore)() = nullptr;

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction savedActions[_NSIG];
size_t savedActionCount = 0;
sigset_t waitMask;   // the mask in the waits: the caught ending signals (and SIGCONT) let in
sigset_t foundMask;  // the mask the program was started with

void OnCrashSignal(int sig) {
  if (crashRestore) crashRestore();
  DieBySignal(sig);
}

void OnEndingSignal(int sig) {
  if (!endingSignal) endingSignal = sig;
}

// True if the handler took; a signal the C library keeps for itself refuses.
bool Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  SavedAction& saved = savedActions[savedActionCount];
  if (sigaction(sig, &action, &saved.action) != 0) return false;
  saved.signal = sig;
  ++savedActionCount;
  return true;
}

bool IgnoredAtStart(int sig) {
  struct sigaction current {};
  return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void InstallProgramSignals(const ProgramSignalHandlers& handlers) {
  savedActionCount = 0;
  endingSignal = 0;
  crashRestore = handlers.crashRestore;
  sigset_t held;
  sigemptyset(&held);
  for (int sig = 1; sig < SignalCount(); ++sig) {
    switch (RoleOf(sig)) {
      case SignalRole::Ending:
        if (!IgnoredAtStart(sig) && Install(sig, OnEndingSignal, 0)) sigaddset(&held, sig);
        break;
      case SignalRole::Continued:
        if (handlers.continued && Install(sig, handlers.continued, 0)) sigaddset(&held, sig);
        break;
      case SignalRole::Crash: Install(sig, OnCrashSignal, SA_RESETHAND); break;
      case SignalRole::Ignored: Install(sig, SIG_IGN, 0); break;
      case SignalRole::Resized:
        if (handlers.resized) Install(sig, handlers.resized, SA_RESTART);
        break;
      case SignalRole::Untouched: break;
    }
  }
  sigprocmask(SIG_BLOCK, &held, &foundMask);
  sigprocmask(SIG_BLOCK, nullptr, &waitMask);
  for (int sig = 1; sig < SignalCount(); ++sig) {
    if (sigismember(&held, sig) == 1) sigdelset(&waitMask, sig);
  }
}

void RemoveProgramSignals() {
  for (size_t i = savedActionCount; i-- > 0;) {
    sigaction(savedActions[i].signal, &savedActions[i].action, nullptr);
  }
  savedActionCount = 0;
  sigprocmask(SIG_SETMASK, &foundMask, nullptr);
}

int WaitLettingSignalsIn(pollfd* watched, nfds_t count, int timeoutMs) {
  const timespec timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
  return ppoll(watched, count, timeoutMs < 0 ? nullptr : &timeout, &waitMask);
}

int PendingEndingSignal() { return endingSignal; }

[[noreturn]] void EndProgramBySignal(int sig, void (*giveBack)()) {
  static bool ending = false;  // a second signal while the hook runs skips it
  endingSignal = 0;
  if (!ending) {
    ending = true;
    RunHangupHook();
  }
  giveBack();
  DieBySignal(sig);
}

[[noreturn]] void DieBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  raise(sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  _exit(128 + sig);
}
