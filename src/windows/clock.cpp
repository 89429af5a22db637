// The console's clocks on Windows.
#include "console/clock.h"

#include <windows.h>

long long MonotonicMs() { return static_cast<long long>(GetTickCount64()); }

uint32_t TimeOfDaySeed() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Packs hour, minute, second and hundredths into one byte each, so within a day the seed changes
  // every hundredth of a second.
  return static_cast<uint32_t>(now.wHour) << 24 | static_cast<uint32_t>(now.wMinute) << 16 |
         static_cast<uint32_t>(now.wSecond) << 8 | static_cast<uint32_t>(now.wMilliseconds / 10);
}
