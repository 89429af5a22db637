/*
 * Reads the monotonic clock in whole milliseconds, and packs the local time of day into a seed
 * with the hour in the top byte and hundredths in the lowest.
 */
#include "console/clock.h"

#include <sys/time.h>

#include <ctime>

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

uint32_t TimeOfDaySeed() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<uint32_t>(local.tm_hour) << 24 | static_cast<uint32_t>(local.tm_min) << 16 |
         static_cast<uint32_t>(local.tm_sec) << 8 | static_cast<uint32_t>(now.tv_usec / 10000);
}
