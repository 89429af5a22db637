// The DOS-like text console every other module draws on: an 80x25 screen of
// character/attribute cells, a cursor, the current attribute, a one-byte key
// reader, a delay and a random source. Which terminal (if any) shows it is the
// business of the backend installed underneath (see backend.h).
#pragma once

#include <cstdint>
#include <string_view>

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;
constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// Screen memory: row by row, two bytes a cell (character, then attribute).
// Screen code may write it directly.
extern uint8_t ScreenBuffer[ScreenBytes];

// The attribute of all console text output: bits 0-3 foreground, 4-6
// background, 7 blink.
extern uint8_t TextAttr;

// Cursor shape as start/end scan lines.
extern uint8_t CursorStart;
extern uint8_t CursorEnd;

void SetTextColor(uint8_t color);
void SetTextBackground(uint8_t color);
void ClearScreen();
void GotoXY(int column, int row);
int WhereX();
int WhereY();
void WriteText(std::string_view text);
void WriteText(char c);
// Writes text followed by the console's line end (13, 10).
void WriteLine(std::string_view text);

// Waits for a key and returns one byte; a key without a character gives 0
// and then its scan code on the next call.
uint8_t GetKey();
// Discards every key typed but not yet read.
void DropPendingKeys();

void Delay(unsigned milliseconds);
void SetCursorShape(uint8_t start, uint8_t end);

// The random source: seeded once from the time of day, then 0..n-1.
void Randomize();
int Random(int n);

// Offset of the cell at 1-based (column, row) in ScreenBuffer.
constexpr int CellOffset(int column, int row) {
  return ((row - 1) * ScreenColumns + (column - 1)) * 2;
}
