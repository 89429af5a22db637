// Stored full screens and their run-length decoder.
#pragma once

#include <cstdint>

// One stored screen: its encoded bytes and their count.
struct CrunchedScreen {
  const uint8_t* bytes;
  uint16_t length;
};

// Expands encoded screen data into ScreenBuffer-layout cells starting at
// destination. Touches nothing but the cells the data writes; never writes
// outside the 4000-byte screen that begins at bufferStart.
void DecodeScreen(const uint8_t* source, uint8_t* destination, uint16_t length);

// The usual way to show a whole screen: black background, clear, decode.
void ShowScreen(const CrunchedScreen& screen);
