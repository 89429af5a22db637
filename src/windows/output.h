// The 80x25 cells on the Windows console, and its sixteen colours. The
// console's attribute is the PC's attribute byte bit for bit (foreground in
// the low nibble, background above it), but for bit 7: the console has no
// blinking text and shows that bit as a bright background, so a blinking
// cell is shown steady in its colours. Glyphs are the code page 437 table's
// Unicode characters.
#pragma once

#include <windows.h>

#include <cstdint>

// Writes rows first to last (1-based) of a screen laid out as ScreenBuffer
// to the top left of the buffer. False if the console refused.
bool WriteScreenRows(HANDLE buffer, const uint8_t* screen, int first, int last);

// The console cell of a PC cell.
CHAR_INFO ConsoleCellOf(uint8_t character, uint8_t attribute);

// The VGA text screen's sixteen colours as a console colour table.
extern const COLORREF VgaColourTable[16];

// Reads and sets the console's colour table. Setting goes through
// SetConsoleScreenBufferInfoEx, which takes the window as one larger than
// it is (and wine refuses it as it is reported), so the window is put back
// as it was afterwards.
bool ReadColourTable(HANDLE buffer, COLORREF (&table)[16]);
bool SetColourTable(HANDLE buffer, const COLORREF (&table)[16]);
