/*
 * Emulates a text console in memory: written bytes go through PutByte into ScreenBuffer cells
 * (character, then attribute) at a 1-based cursor, wrapping at the last column and scrolling at
 * the bottom row. Keys come from a pending queue that GetKey refills from the installed backend
 * after asking it to present the screen; Delay presents the screen too. The random engine is
 * seeded with 1 by ResetConsole and from the backend by Randomize.
 */
#include "console/console.h"

#include <cstring>
#include <deque>
#include <random>

#include "console/backend.h"

uint8_t ScreenBuffer[ScreenBytes];
uint8_t TextAttr = 0x07;
uint8_t CursorStart = 7;
uint8_t CursorEnd = 8;

namespace {

ConsoleBackend* backend = nullptr;
int cursorColumn = 1;
int cursorRow = 1;
std::deque<uint8_t> pendingKeys;
std::minstd_rand randomEngine;

void FillRow(int row, uint8_t attr) {
  uint8_t* cell = ScreenBuffer + CellOffset(1, row);
  for (int column = 0; column < ScreenColumns; ++column) {
    cell[0] = ' ';
    cell[1] = attr;
    cell += 2;
  }
}

void ScrollUp() {
  std::memmove(ScreenBuffer, ScreenBuffer + ScreenColumns * 2, ScreenBytes - ScreenColumns * 2);
  // The freed bottom row takes the current TextAttr, not attribute 7.
  FillRow(ScreenRows, TextAttr);
}

void LineFeed() {
  if (cursorRow == ScreenRows) {
    ScrollUp();
  } else {
    ++cursorRow;
  }
}

void PutGlyph(uint8_t c) {
  uint8_t* cell = ScreenBuffer + CellOffset(cursorColumn, cursorRow);
  cell[0] = c;
  cell[1] = TextAttr;
  // Wrapping happens right after the last column is written, so a glyph in the bottom-right cell
  // scrolls the screen at once.
  if (cursorColumn < ScreenColumns) {
    ++cursorColumn;
  } else {
    cursorColumn = 1;
    LineFeed();
  }
}

void PutByte(uint8_t c) {
  switch (c) {
    case 7:
      if (backend) backend->Bell();
      break;
    case 8:
      // Backspace only moves the cursor; the cell keeps its character.
      if (cursorColumn > 1) --cursorColumn;
      break;
    case 10:
      LineFeed();
      break;
    case 13:
      cursorColumn = 1;
      break;
    default:
      PutGlyph(c);
  }
}

}  // namespace

void SetConsoleBackend(ConsoleBackend* newBackend) { backend = newBackend; }
ConsoleBackend* CurrentConsoleBackend() { return backend; }

void ResetConsole() {
  TextAttr = 0x07;
  for (int row = 1; row <= ScreenRows; ++row) FillRow(row, TextAttr);
  cursorColumn = 1;
  cursorRow = 1;
  CursorStart = 7;
  CursorEnd = 8;
  pendingKeys.clear();
  randomEngine.seed(1);
}

void SetTextColor(uint8_t color) {
  uint8_t value = color & 0x0F;
  // Any high-nibble bit turns on blink (0x80) while background bits 0x70 stay: color 0x1C on
  // attribute 0x17 gives 0x9C.
  if (color & 0xF0) value |= 0x80;
  TextAttr = (TextAttr & 0x70) | value;
}

void SetTextBackground(uint8_t color) {
  // Only the low three bits of color count, and the foreground and blink bits stay: color 9 on
  // 0x8E gives 0x9E.
  TextAttr = (TextAttr & 0x8F) | ((color & 7) << 4);
}

void ClearScreen() {
  for (int row = 1; row <= ScreenRows; ++row) FillRow(row, TextAttr);
  cursorColumn = 1;
  cursorRow = 1;
}

void GotoXY(int column, int row) {
  // A position off the screen is ignored, and the cursor stays where it was.
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  cursorColumn = column;
  cursorRow = row;
}

int WhereX() { return cursorColumn; }
int WhereY() { return cursorRow; }

void WriteText(std::string_view text) {
  for (char c : text) PutByte(static_cast<uint8_t>(c));
}

void WriteText(char c) { PutByte(static_cast<uint8_t>(c)); }

void WriteLine(std::string_view text) {
  WriteText(text);
  PutByte(13);
  PutByte(10);
}

uint8_t GetKey() {
  if (pendingKeys.empty() && backend) {
    backend->Present();
    while (pendingKeys.empty()) backend->ReadKeyBytes(pendingKeys);
  }
  if (pendingKeys.empty()) return 13;  // no keyboard at all: nothing can wait forever
  uint8_t key = pendingKeys.front();
  pendingKeys.pop_front();
  return key;
}

void DropPendingKeys() {
  pendingKeys.clear();
  if (backend) backend->DropPendingInput();
}

void Delay(unsigned milliseconds) {
  if (milliseconds == 0 || !backend) return;
  backend->Present();
  backend->Sleep(milliseconds);
}

void SetCursorShape(uint8_t start, uint8_t end) {
  CursorStart = start;
  CursorEnd = end;
}

void Randomize() { randomEngine.seed(backend ? backend->RandomSeed() : 1); }

int Random(int n) {
  if (n <= 0) return 0;
  // Reduces the engine's output modulo n, giving 0 to n-1.
  return static_cast<int>(randomEngine() % static_cast<uint32_t>(n));
}
