// DecodeScreen on arbitrary data of arbitrary length, into ScreenBuffer as
// the program calls it. ASan guards the buffer's edges; a plain model of the
// encoding says which cells the data writes, so a stray write inside the
// buffer, a wrong cell or a touched cursor or attribute is caught as well.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/console.h"
#include "screens/decode.h"

namespace {

// What the screen must hold afterwards: the sentinel everywhere the data
// does not reach, the decoded cells where it does. Cells beyond the screen
// are dropped; a run whose operands are cut off ends the data.
void Model(const uint8_t* data, size_t length, uint8_t* screen) {
  uint8_t attr = 0;
  long position = 0, rowStart = 0;
  auto put = [&](uint8_t character) {
    if (position >= 0 && position + 2 <= ScreenBytes) {
      screen[position] = character;
      screen[position + 1] = attr;
    }
    position += 2;
  };
  for (size_t i = 0; i < length;) {
    const uint8_t b = data[i++];
    if (b >= 32) {
      put(b);
    } else if (b < 16) {
      attr = static_cast<uint8_t>((attr & 0xF0) | b);
    } else if (b < 24) {
      attr = static_cast<uint8_t>((attr & 0x8F) | ((b - 16) << 4));
    } else if (b == 24) {
      rowStart += 160;
      position = rowStart;
    } else if (b == 25) {
      if (i + 1 > length) return;
      for (int n = data[i++]; n >= 0; --n) put(' ');
    } else if (b == 26) {
      if (i + 2 > length) return;
      const uint8_t count = data[i], character = data[i + 1];
      i += 2;
      for (int n = count; n >= 0; --n) put(character);
    } else if (b == 27) {
      attr ^= 0x80;
    }
  }
}

uint8_t Sentinel(int offset) { return static_cast<uint8_t>(offset * 7 + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0xFFFF) return -1;  // the count is 16 bits
  static uint8_t expected[ScreenBytes];
  for (int i = 0; i < ScreenBytes; ++i) ScreenBuffer[i] = expected[i] = Sentinel(i);
  GotoXY(17, 9);
  TextAttr = 0x5A;

  DecodeScreen(data, ScreenBuffer, static_cast<uint16_t>(size));
  Model(data, size, expected);

  for (int i = 0; i < ScreenBytes; ++i) {
    if (ScreenBuffer[i] != expected[i]) {
      std::fprintf(stderr, "cell byte %d (column %d, row %d): %u, expected %u\n", i,
                   i / 2 % ScreenColumns + 1, i / 2 / ScreenColumns + 1, ScreenBuffer[i],
                   expected[i]);
      std::abort();
    }
  }
  if (WhereX() != 17 || WhereY() != 9 || TextAttr != 0x5A) {
    std::fprintf(stderr, "decoding moved the cursor or changed TextAttr\n");
    std::abort();
  }
  return 0;
}
