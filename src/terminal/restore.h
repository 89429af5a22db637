// What the local terminal must be given back, kept where a signal handler
// can reach it: the terminal modes and restore bytes prepared in advance, the
// descriptors' flags as found, and the notes the resize and continue
// handlers leave for the wait (see console/signals.h). SIGCONT is let in at
// the waits like an ending signal, so that a program stopped and continued
// sets its modes again and repaints; a crash writes the restore bytes and
// dies.
#pragma once

#include <termios.h>

#include <csignal>
#include <cstddef>

// Touched from signal handlers only with async-signal-safe calls.
struct SignalSafeRestore {
  volatile sig_atomic_t active = 0;
  termios original{};
  char bytes[512]{};
  size_t length = 0;
};
extern SignalSafeRestore restoreState;

// The resize handler writes a byte here to wake the wait.
extern int wakePipe[2];
extern volatile sig_atomic_t resizePending;
extern volatile sig_atomic_t continuePending;

void WriteAll(int fd, const char* data, size_t length);

// A terminal left non-blocking (by a shell or by another program on it)
// would make every full output buffer a busy loop of EAGAIN.
void KeepDescriptorsBlocking();
// Standard input's and output's file status flags, kept as found and put
// back when the terminal is given back.
void SaveDescriptorFlags();
void PutBackDescriptorFlags();

// Installed before ncurses starts, so that it leaves these signals to us.
void InstallSignalHandlers();

bool OpenWakePipe();
void CloseWakePipe();
