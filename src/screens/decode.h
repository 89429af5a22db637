// Stored full screens and their run-length decoder.
#pragma once

#include <cstdint>

// One stored screen: its encoded bytes and their count.
struct CrunchedScreen {
  const uint8_t* bytes;
  uint16_t length;
};

// Expands encoded screen data into ScreenBuffer cells starting at
// destination, which must point into ScreenBuffer. Touches nothing but the
// cells the data writes; cells that ill-formed data would put past the end of
// ScreenBuffer are dropped, and a run missing its operands ends the decoding.
void DecodeScreen(const uint8_t* source, uint8_t* destination, uint16_t length);

// The usual way to show a whole screen: black background, clear, decode.
void ShowScreen(const CrunchedScreen& screen);
