// The screen decoder: one pass over the codes, no buffer of its own. Literal
// stretches and runs each go out in one tight loop, since switching between
// kinds of code is what costs the time.
#include "screens/decode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/console.h"

namespace {

// A cell as it lies in screen memory: character byte, then attribute byte.
uint16_t MakeCell(uint8_t character, uint8_t attr) {
  const uint8_t bytes[2] = {character, attr};
  uint16_t cell;
  std::memcpy(&cell, bytes, sizeof cell);
  return cell;
}

// Colour codes as two table entries: attr = (attr & keep) ^ change. Codes
// 0-15 set the foreground, 16-23 the background, 27 flips blink, and the
// spare codes 28-31 keep everything. Entries for 24-26 and literals are
// never used.
struct ColourCode {
  uint8_t keep;
  uint8_t change;
};
constexpr std::array<ColourCode, 32> MakeColourCodes() {
  std::array<ColourCode, 32> codes{};
  for (int code = 0; code < 32; ++code) {
    if (code <= 15) {
      codes[code] = {0xF0, static_cast<uint8_t>(code)};
    } else if (code <= 23) {
      codes[code] = {0x8F, static_cast<uint8_t>((code - 16) << 4)};
    } else if (code == 27) {
      codes[code] = {0xFF, 0x80};
    } else {
      codes[code] = {0xFF, 0x00};
    }
  }
  return codes;
}
constexpr std::array<ColourCode, 32> ColourCodes = MakeColourCodes();

constexpr uint8_t NextRow = 24;
constexpr uint8_t BlankRun = 25;
constexpr uint8_t CharacterRun = 26;
constexpr size_t RowBytes = ScreenColumns * 2;

// Writes count cells from byte offset `at` of ScreenBuffer, cut off at the
// screen's end, as a block fill of eight-byte stores.
void FillCells(size_t at, size_t count, uint16_t cell) {
  if (at >= ScreenBytes) return;
  count = std::min(count, (ScreenBytes - at) / 2);
  uint8_t* out = ScreenBuffer + at;
  if (count < 4) {
    for (; count > 0; --count, out += 2) std::memcpy(out, &cell, 2);
    return;
  }
  const uint64_t four = cell * 0x0001000100010001ULL;
  uint8_t* const last = out + count * 2 - 8;  // the final four cells
  for (; out < last; out += 8) std::memcpy(out, &four, 8);
  std::memcpy(last, &four, 8);
}

}  // namespace

void DecodeScreen(const uint8_t* source, uint8_t* destination, uint16_t length) {
  // Positions are byte offsets into ScreenBuffer, so ill-formed data may run
  // past the screen without ever writing there.
  uint8_t attr = 0;
  size_t position = static_cast<size_t>(destination - ScreenBuffer);
  size_t rowStart = position;
  const uint8_t* const end = source + length;

  while (source < end) {
    const uint8_t code = *source++;
    if (code >= 32) {
      // Literals come in stretches: write the whole stretch in one loop.
      uint8_t character = code;
      for (;;) {
        if (position < ScreenBytes) {
          const uint16_t cell = MakeCell(character, attr);
          std::memcpy(ScreenBuffer + position, &cell, 2);
        }
        position += 2;
        if (source == end || *source < 32) break;
        character = *source++;
      }
    } else if (code < NextRow || code > CharacterRun) {
      attr = (attr & ColourCodes[code].keep) ^ ColourCodes[code].change;
    } else if (code == NextRow) {
      rowStart += RowBytes;
      position = rowStart;
    } else if (code == BlankRun) {
      if (end - source < 1) return;  // the count is missing: the data ends here
      const size_t count = size_t{source[0]} + 1;
      FillCells(position, count, MakeCell(' ', attr));
      position += count * 2;
      source += 1;
    } else {
      if (end - source < 2) return;
      const size_t count = size_t{source[0]} + 1;
      FillCells(position, count, MakeCell(source[1], attr));
      position += count * 2;
      source += 2;
    }
  }
}

void ShowScreen(const CrunchedScreen& screen) {
  SetTextBackground(0);
  ClearScreen();
  DecodeScreen(screen.bytes, ScreenBuffer, screen.length);
}
