// Windows' console control events. They arrive on a thread of their own,
// so the handler only records them and wakes the program's one wait:
// Ctrl+C and Ctrl+Break are a key (3, as the PC gives Ctrl+Break) and stop
// nothing; closing the window, logging off and shutting down end the
// program from that wait, the kept lines written first (the hangup hook),
// while the handler holds the system off until the program has ended.
#pragma once

#include <windows.h>

void InstallControlHandler();
void RemoveControlHandler();

// Signalled whenever an event has been recorded; the program's wait watches it.
HANDLE ControlWakeEvent();

// How many times Ctrl+C or Ctrl+Break came since last asked.
int TakeControlBreaks();

// True once the window is being closed or the session ends.
bool EndingRequested();

// The handler itself, for the tests: what Windows calls on its own thread.
BOOL WINAPI OnConsoleControl(DWORD event);
