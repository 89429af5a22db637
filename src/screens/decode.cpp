#include "screens/decode.h"

#include "console/console.h"

namespace {

// Writes count copies of one cell from byte offset `at` of ScreenBuffer,
// clipped to the screen's end; returns the offset after the last cell.
long FillCells(long at, int count, uint8_t character, uint8_t attr) {
  for (; count > 0; --count, at += 2) {
    if (at >= 0 && at + 1 < ScreenBytes) {
      ScreenBuffer[at] = character;
      ScreenBuffer[at + 1] = attr;
    }
  }
  return at;
}

}  // namespace

void DecodeScreen(const uint8_t* source, uint8_t* destination, uint16_t length) {
  // Positions are kept as offsets into ScreenBuffer so that ill-formed data
  // can run past the screen without ever writing there.
  uint8_t attr = 0;
  long position = destination - ScreenBuffer;
  long rowStart = position;
  const uint8_t* const end = source + length;

  while (source < end) {
    uint8_t code = *source++;
    if (code >= 32) {
      position = FillCells(position, 1, code, attr);
    } else if (code <= 15) {
      attr = (attr & 0xF0) | code;
    } else if (code <= 23) {
      attr = (attr & 0x8F) | ((code - 16) << 4);
    } else if (code == 24) {
      rowStart += ScreenColumns * 2;
      position = rowStart;
    } else if (code == 25) {
      if (end - source < 1) return;  // operand missing: the data ends here
      position = FillCells(position, *source++ + 1, ' ', attr);
    } else if (code == 26) {
      if (end - source < 2) return;
      position = FillCells(position, source[0] + 1, source[1], attr);
      source += 2;
    } else if (code == 27) {
      attr ^= 0x80;
    }
    // 28-31: consumed, nothing changes.
  }
}

void ShowScreen(const CrunchedScreen& screen) {
  SetTextBackground(0);
  ClearScreen();
  DecodeScreen(screen.bytes, ScreenBuffer, screen.length);
}
