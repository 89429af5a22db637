// The PC cursor's shape on the Windows console, whose cursor has a size in
// percent of the cell: the scan lines of the eight-line cell the shape
// covers. The normal 7, 8 is 25 % (the console's own default), the block
// 1, 8 is 100 %; a start above the end, or bit 5 of the start, hides it.
#pragma once

#include <windows.h>

#include <cstdint>

CONSOLE_CURSOR_INFO CursorInfoOf(uint8_t start, uint8_t end);
