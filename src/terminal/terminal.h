// The console on the user's real terminal (ncursesw underneath).
#pragma once

// The colours the sixteen PC colours are drawn in: the VGA text screen's own
// where the terminal can show them (24-bit, or the nearest of 256), or the
// terminal's sixteen theme colours. Set before StartTerminalConsole.
enum class TerminalPalette { Vga, Terminal };
void SetTerminalPalette(TerminalPalette palette);

// Takes over the terminal on standard input/output and installs the terminal
// backend. Returns false, after one line on stderr, when either is not a
// terminal.
bool StartTerminalConsole();

// Gives the terminal back: modes, colours and cursor restored, the last
// screen left visible, the shell prompt to come at the console cursor.
void StopTerminalConsole();
