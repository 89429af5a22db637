#include "windows/cursor.h"

#include <algorithm>

namespace {

constexpr int CellScanLines = 8;
constexpr uint8_t HiddenBit = 0x20;

}  // namespace

CONSOLE_CURSOR_INFO CursorInfoOf(uint8_t start, uint8_t end) {
  CONSOLE_CURSOR_INFO info{};
  // A hidden cursor keeps a valid size: the console refuses 0.
  info.dwSize = 25;
  info.bVisible = !((start & HiddenBit) || start > end);
  if (!info.bVisible) return info;
  const int lines = std::clamp(std::min<int>(end, CellScanLines) - start + 1, 1, CellScanLines);
  info.dwSize = static_cast<DWORD>(lines * 100 / CellScanLines);
  return info;
}
