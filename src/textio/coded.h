// Texts that carry their own colour changes: byte 3 or "^" followed by a
// code 0-15 (or the digits "0"/"1") selects an attribute of CodePalette.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

extern const uint8_t CodePalette[16];

// The attribute the coded-text writer assigned last; 0 at program start.
extern uint8_t CachedAttr;

void SetAttrCached(uint8_t attr);
void SetCodedAttr(uint8_t code);
void WriteCoded(std::string_view text);
std::string StripCodes(std::string_view text);
