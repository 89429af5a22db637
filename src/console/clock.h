// The two clocks the consoles read: a steady one for timeouts and limits,
// and the time of day for the random seed.
#pragma once

#include <cstdint>

// Milliseconds of the monotonic clock: never set back, so a deadline taken
// from it holds whatever the system time does.
long long MonotonicMs();

// Hours, minutes, seconds and hundredths of the time of day, a byte each
// (the PC's way of seeding its random numbers).
uint32_t TimeOfDaySeed();
