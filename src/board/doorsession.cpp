/*
 * Keeps one session clock in file-level state shared by the door's waits: BeginSessionTiming
 * starts it, each wait reads it, and EndSessionTiming stops it. KeepDoorSessionRules hands the
 * three wait procedures and the lost-carrier logger to the door backend. Until timing starts,
 * every wait is unlimited and keys change nothing.
 */
#include "board/doorsession.h"

#include <algorithm>
#include <climits>

#include "board/sessionlog.h"
#include "board/warningbar.h"
#include "console/clock.h"
#include "door/door.h"

namespace {

bool timing = false;
SessionClock sessionClock;
// The bar last drawn; NoteSessionKeys checks it to tell keys that answered the idle bar.
ClockBar barShown = ClockBar::None;
void (*endHook)(SessionEnd reason) = nullptr;

// How long a wait may last to the reading's next change (-1: no limit).
int WaitLimit(const ClockReading& reading, long long now) {
  if (reading.wakeMs < 0) return -1;
  // With a wake at 5000 ms and now at 4200, the wait may last 800 ms. A wake already past gives 0,
  // so the wait returns at once and the next reading acts on it.
  return static_cast<int>(std::clamp(reading.wakeMs - now, 0LL, static_cast<long long>(INT_MAX)));
}

// Stopped first: whatever the ending waits for must not end it again.
void EndByClock(SessionEnd reason) {
  EndSessionTiming();
  if (endHook) endHook(reason);
}

void ShowBar(const ClockReading& reading) {
  barShown = reading.bar;
  if (reading.bar == ClockBar::None) {
    RemoveWarningBar();
  } else {
    ShowWarningBar(ClockBarText(reading), reading.bar == ClockBar::Idle);
  }
}

}  // namespace

void BeginSessionTiming(long idleSeconds, long secondsLeft) {
  sessionClock = StartSessionClock(MonotonicMs(), idleSeconds, secondsLeft);
  barShown = ClockBar::None;
  timing = true;
}

void EndSessionTiming() {
  timing = false;
  barShown = ClockBar::None;
  RemoveWarningBar();
}

void SetSessionEndHook(void (*hook)(SessionEnd reason)) { endHook = hook; }

int PrepareSessionWait() {
  if (!timing) return -1;
  const long long now = MonotonicMs();
  const ClockReading reading = ReadSessionClock(sessionClock, now);
  if (reading.end != SessionEnd::None) {
    EndByClock(reading.end);
    return -1;
  }
  ShowBar(reading);
  return WaitLimit(reading, now);
}

int PrepareOutputWait(bool& idleOver) {
  idleOver = false;
  if (!timing) return -1;
  const long long now = MonotonicMs();
  const ClockReading reading = ReadSessionClock(sessionClock, now);
  // The idle end skips the hook: only the timing stops, and the caller of this function acts on
  // idleOver itself.
  if (reading.end == SessionEnd::Idle) {
    EndSessionTiming();
    idleOver = true;
    return -1;
  }
  if (reading.end == SessionEnd::TimeUp) {
    EndByClock(reading.end);
    return -1;
  }
  return WaitLimit(reading, now);
}

bool NoteSessionKeys() {
  if (!timing) return false;
  // This is read before NoteKey and the reset below, which would otherwise lose it.
  const bool answeredIdleBar = barShown == ClockBar::Idle;
  NoteKey(sessionClock, MonotonicMs());
  barShown = ClockBar::None;
  RemoveWarningBar();
  return answeredIdleBar;
}

void KeepDoorSessionRules() {
  DoorSessionRules rules;
  rules.keyWait = PrepareSessionWait;
  rules.keysCame = NoteSessionKeys;
  rules.outputWait = PrepareOutputWait;
  rules.carrierLost = [] { LogSessionEvent(LogCarrierLostEvent); };
  SetDoorSessionRules(rules);
}
