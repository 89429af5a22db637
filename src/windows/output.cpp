/*
 * Turns the PC screen's character and attribute byte pairs into console cells and writes them, and
 * swaps the console's sixteen-entry colour table. ConsoleCellOf converts one cell. WriteScreenRows
 * converts a whole span of rows and sends it in a single WriteConsoleOutputW call. ReadColourTable
 * and SetColourTable each fetch the buffer's extended info first. SetColourTable changes only the
 * table, then writes the window rectangle it read back again.
 */
#include "windows/output.h"

#include <algorithm>
#include <iterator>

#include "console/console.h"
#include "console/cp437.h"

namespace {

// Masked out of every attribute, so the console never sees bit 7 and a blinking cell keeps its
// dark background.
constexpr uint8_t BlinkBit = 0x80;

constexpr COLORREF Vga(int red, int green, int blue) { return RGB(red, green, blue); }

}  // namespace

// Indexed by the attribute's colour nibble, 0 to 15. Index 6 has green at 0x55 rather than 0xAA,
// unlike the other low-intensity entries.
const COLORREF VgaColourTable[16] = {
    Vga(0x00, 0x00, 0x00), Vga(0x00, 0x00, 0xAA), Vga(0x00, 0xAA, 0x00), Vga(0x00, 0xAA, 0xAA),
    Vga(0xAA, 0x00, 0x00), Vga(0xAA, 0x00, 0xAA), Vga(0xAA, 0x55, 0x00), Vga(0xAA, 0xAA, 0xAA),
    Vga(0x55, 0x55, 0x55), Vga(0x55, 0x55, 0xFF), Vga(0x55, 0xFF, 0x55), Vga(0x55, 0xFF, 0xFF),
    Vga(0xFF, 0x55, 0x55), Vga(0xFF, 0x55, 0xFF), Vga(0xFF, 0xFF, 0x55), Vga(0xFF, 0xFF, 0xFF),
};

CHAR_INFO ConsoleCellOf(uint8_t character, uint8_t attribute) {
  CHAR_INFO cell{};
  // The glyph comes from the code page 437 table, and the attribute passes through with only bit 7
  // cleared.
  cell.Char.UnicodeChar = static_cast<WCHAR>(Cp437ToUnicode(character));
  cell.Attributes = static_cast<WORD>(attribute & ~BlinkBit);
  return cell;
}

// Rows must satisfy 1 <= first <= last <= 25, since count fills a whole-screen array. For rows 3
// to 5, count is 240 cells read from one contiguous stretch starting at CellOffset(1, 3). They are
// written to 0-based console rows 2 to 4.
bool WriteScreenRows(HANDLE buffer, const uint8_t* screen, int first, int last) {
  CHAR_INFO cells[ScreenColumns * ScreenRows];
  const int count = (last - first + 1) * ScreenColumns;
  const uint8_t* at = screen + CellOffset(1, first);
  for (int i = 0; i < count; ++i, at += 2) cells[i] = ConsoleCellOf(at[0], at[1]);
  SMALL_RECT region{0, static_cast<SHORT>(first - 1), ScreenColumns - 1, static_cast<SHORT>(last - 1)};
  return WriteConsoleOutputW(buffer, cells, COORD{ScreenColumns, static_cast<SHORT>(last - first + 1)}, COORD{0, 0},
                             &region);
}

bool ReadColourTable(HANDLE buffer, COLORREF (&table)[16]) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(buffer, &info)) return false;
  std::copy(std::begin(info.ColorTable), std::end(info.ColorTable), std::begin(table));
  return true;
}

// The result is only whether the table was set. The window restore's own outcome is not checked.
bool SetColourTable(HANDLE buffer, const COLORREF (&table)[16]) {
  CONSOLE_SCREEN_BUFFER_INFOEX info{};
  info.cbSize = sizeof info;
  if (!GetConsoleScreenBufferInfoEx(buffer, &info)) return false;
  const SMALL_RECT window = info.srWindow;
  std::copy(std::begin(table), std::end(table), std::begin(info.ColorTable));
  const bool set = SetConsoleScreenBufferInfoEx(buffer, &info);
  SetConsoleWindowInfo(buffer, TRUE, &window);
  return set;
}
