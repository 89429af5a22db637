// The clock of a door session: how long the caller may leave the keyboard
// alone and how much of the board's time is left. Pure arithmetic on
// milliseconds of a monotonic clock: the wait loop asks it when to wake up
// next and what, if anything, to show on the warning bar then.
#pragma once

#include <string>

struct SessionClock {
  long long startMs = 0;
  long long lastKeyMs = 0;
  long long idleLimitMs = 0;  // 0: no limit on time without a key
  long long endMs = -1;       // the board's time runs out; -1: no limit
};

enum class ClockBar {
  None,
  Idle,      // counts down to the end; a key removes it and is discarded
  TimeLeft,  // a few minutes of the board's time left; a key removes it
};

enum class SessionEnd { None, Idle, TimeUp };

struct ClockReading {
  ClockBar bar = ClockBar::None;
  long long count = 0;  // Idle: seconds to the end; TimeLeft: minutes left
  SessionEnd end = SessionEnd::None;
  long long wakeMs = -1;  // when the reading next changes; -1: never
};

// The time-left bars come at these many minutes left, for this long each.
constexpr int TimeLeftWarningMinutes[] = {3, 2, 1};
constexpr long long TimeLeftBarMs = 10'000;

// idleSeconds 0: no idle limit; secondsLeft below 0: the board set no time.
SessionClock StartSessionClock(long long nowMs, long idleSeconds, long secondsLeft);
// A key restarts the idle count and removes any bar.
void NoteKey(SessionClock& clock, long long nowMs);
ClockReading ReadSessionClock(const SessionClock& clock, long long nowMs);

// How long before the idle end its bar appears: a minute, or half the limit
// when the limit is under two minutes.
long long IdleWarningMs(long long idleLimitMs);

// The bar's words for a reading (empty when there is no bar).
std::string ClockBarText(const ClockReading& reading);
