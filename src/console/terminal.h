// The console on the user's real terminal (ncursesw underneath).
#pragma once

// Takes over the terminal on standard input/output and installs the terminal
// backend. Returns false, after one line on stderr, when either is not a
// terminal.
bool StartTerminalConsole();

// Gives the terminal back: modes, colours and cursor restored, the last
// screen left visible, the shell prompt to come at the console cursor.
void StopTerminalConsole();

// Registers a procedure run when a signal ends the program (SIGHUP, SIGTERM
// and every other signal whose default action would end it) or the terminal
// goes away, before the terminal is restored. It runs in normal context,
// inside the wait for a key or a delay that let the signal in (possibly the
// disk-error bar's), and must finish without waiting for keys.
void SetHangupHook(void (*hook)());
