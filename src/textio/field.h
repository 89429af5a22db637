// The single-line field editor of the forms, and the cursor shapes.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/files.h"

// Edits one answer at (column, row), width cells wide, in the given
// foreground colour; on Enter writes the label and the answer to file.
void ReadField(std::string_view label, uint8_t column, uint8_t row, uint8_t colour, int16_t width,
               TextFile& file);

// Fills the field with dark grey dots and puts the cursor back at its start.
void DrawFieldDots(int width);

void ShowCursor(bool visible);
void SetBlockCursor(bool block);
