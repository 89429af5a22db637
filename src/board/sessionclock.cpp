/*
 * Works out, from a session's start, last key, idle limit and time limit (all monotonic
 * milliseconds), what the warning bar shows and whether the session has ended. ReadSessionClock
 * first checks EndAt, then prefers the idle countdown over any time-left bar. Last, it asks
 * NextChangeMs for the earliest later moment the reading could differ, so the caller can sleep
 * until then. NoteKey moves only lastKeyMs, which pushes the idle end back and cancels time-left
 * bars whose start it follows.
 */
#include "board/sessionclock.h"

#include <algorithm>

namespace {

constexpr long long Second = 1000;
constexpr long long Minute = 60 * Second;
constexpr long long IdleWarningLongest = Minute;
constexpr long long ShortIdleLimit = 2 * Minute;

// Rounds up, so 1 ms left reads 1 and 1001 ms reads 2; the countdown never shows 0 before the end.
constexpr long long CeilSeconds(long long ms) { return (ms + Second - 1) / Second; }

bool HasIdleLimit(const SessionClock& clock) { return clock.idleLimitMs > 0; }
bool HasTimeLimit(const SessionClock& clock) { return clock.endMs >= 0; }

long long IdleEndMs(const SessionClock& clock) { return clock.lastKeyMs + clock.idleLimitMs; }

long long IdleBarStartMs(const SessionClock& clock) {
  return IdleEndMs(clock) - IdleWarningMs(clock.idleLimitMs);
}

// The moment the session ends, whichever limit comes first; -1 for none.
long long EarliestEndMs(const SessionClock& clock) {
  if (!HasIdleLimit(clock)) return clock.endMs;
  if (!HasTimeLimit(clock)) return IdleEndMs(clock);
  return std::min(IdleEndMs(clock), clock.endMs);
}

long long TimeLeftBarStartMs(const SessionClock& clock, int minutes) {
  return clock.endMs - minutes * Minute;
}

// A time-left bar is shown for a threshold crossed during the session, for
// a while, unless a key has been pressed since it appeared.
bool TimeLeftBarDue(const SessionClock& clock, int minutes) {
  if (!HasTimeLimit(clock)) return false;
  const long long start = TimeLeftBarStartMs(clock, minutes);
  // A threshold already past at the start never shows, for example 2 minutes left at the start
  // against the 3-minute bar. A key at or after the bar's start removes it for good.
  return start > clock.startMs && clock.lastKeyMs < start;
}

bool TimeLeftBarShown(const SessionClock& clock, int minutes, long long nowMs) {
  const long long start = TimeLeftBarStartMs(clock, minutes);
  return TimeLeftBarDue(clock, minutes) && nowMs >= start && nowMs < start + TimeLeftBarMs;
}

// The first moment after now at which the reading can change; -1 for none.
long long NextChangeMs(const SessionClock& clock, const ClockReading& reading, long long nowMs) {
  long long next = -1;
  auto consider = [&](long long ms) {
    if (ms > nowMs && (next < 0 || ms < next)) next = ms;
  };
  if (HasIdleLimit(clock)) {
    consider(IdleBarStartMs(clock));
    consider(IdleEndMs(clock));
  }
  if (HasTimeLimit(clock)) {
    consider(clock.endMs);
    for (int minutes : TimeLeftWarningMinutes) {
      if (!TimeLeftBarDue(clock, minutes)) continue;
      consider(TimeLeftBarStartMs(clock, minutes));
      consider(TimeLeftBarStartMs(clock, minutes) + TimeLeftBarMs);
    }
  }
  // While counting down, the number shown changes every second.
  if (reading.bar == ClockBar::Idle) consider(EarliestEndMs(clock) - (reading.count - 1) * Second);
  // For the countdown step above: with the end at 10000 and now at 2500 the count is 8, so the
  // next change is at 10000 - 7000 = 3000, when 7 seconds remain. -1 comes back only when no
  // candidate lies after now.
  return next;
}

SessionEnd EndAt(const SessionClock& clock, long long nowMs) {
  const bool idleOver = HasIdleLimit(clock) && nowMs >= IdleEndMs(clock);
  const bool timeOver = HasTimeLimit(clock) && nowMs >= clock.endMs;
  // When both limits have passed, the idle end wins only when strictly earlier; a tie reads as
  // TimeUp.
  if (idleOver && timeOver) return IdleEndMs(clock) < clock.endMs ? SessionEnd::Idle : SessionEnd::TimeUp;
  if (idleOver) return SessionEnd::Idle;
  if (timeOver) return SessionEnd::TimeUp;
  return SessionEnd::None;
}

}  // namespace

long long IdleWarningMs(long long idleLimitMs) {
  // A 90-second limit warns 45 seconds ahead; any limit of two minutes or more warns one minute
  // ahead.
  return idleLimitMs < ShortIdleLimit ? idleLimitMs / 2 : IdleWarningLongest;
}

SessionClock StartSessionClock(long long nowMs, long idleSeconds, long secondsLeft) {
  SessionClock clock;
  clock.startMs = nowMs;
  clock.lastKeyMs = nowMs;
  clock.idleLimitMs = idleSeconds > 0 ? idleSeconds * Second : 0;
  // secondsLeft 0 puts the end at now, so the first reading already ends the session.
  clock.endMs = secondsLeft >= 0 ? nowMs + secondsLeft * Second : -1;
  return clock;
}

// max keeps a timestamp older than the last key from moving lastKeyMs backwards.
void NoteKey(SessionClock& clock, long long nowMs) { clock.lastKeyMs = std::max(clock.lastKeyMs, nowMs); }

ClockReading ReadSessionClock(const SessionClock& clock, long long nowMs) {
  ClockReading reading;
  reading.end = EndAt(clock, nowMs);
  if (reading.end != SessionEnd::None) return reading;

  if (HasIdleLimit(clock) && nowMs >= IdleBarStartMs(clock)) {
    reading.bar = ClockBar::Idle;
    // Counts to the earliest end, so when the time limit comes before the idle end the countdown
    // runs to the time limit.
    reading.count = CeilSeconds(EarliestEndMs(clock) - nowMs);
  } else {
    for (int minutes : TimeLeftWarningMinutes) {
      if (!TimeLeftBarShown(clock, minutes, nowMs)) continue;
      reading.bar = ClockBar::TimeLeft;
      reading.count = minutes;
    }
  }
  reading.wakeMs = NextChangeMs(clock, reading, nowMs);
  return reading;
}

std::string ClockBarText(const ClockReading& reading) {
  const std::string count = std::to_string(reading.count);
  switch (reading.bar) {
    case ClockBar::Idle:
      return "No key for a while: this session ends in " + count +
             (reading.count == 1 ? " second." : " seconds.");
    case ClockBar::TimeLeft:
      return count + (reading.count == 1 ? " minute" : " minutes") + " left in this session.";
    case ClockBar::None: break;
  }
  return {};
}
