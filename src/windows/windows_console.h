// The console in a Windows console window (the classic console or Windows
// Terminal).
#pragma once

// Takes over the console on standard input/output: a screen buffer of its
// own, 80x25, the VGA colours where `vgaColours` (otherwise the user's own),
// and installs the backend. Returns false, after one line on stderr, when
// either is not a console.
bool StartWindowsConsole(bool vgaColours);

// Gives the console back: the user's screen buffer, window, colours and
// input modes as they were, and the last screen written onto the user's
// buffer with the cursor where the program left it, so the prompt comes
// there.
void StopWindowsConsole();

// The exit status of a program ended by its window being closed, or by a
// logoff or shutdown: Windows' own for a console ended by a control event.
constexpr unsigned ClosedExitStatus = 0xC000013A;
