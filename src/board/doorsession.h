// The time limits of a door session as the door backend's waits keep them:
// before each wait for keys the warning bar is brought up to date and the
// wait is limited to the next moment the clock has something to do; keys
// that arrive restart the idle count. A wait for room to write is limited
// the same way. When the time is up the procedure main registered ends the
// session.
#pragma once

#include "board/sessionclock.h"

// Starts the clock: idleSeconds 0 for no idle limit, secondsLeft below 0 for
// no limit from the board.
void BeginSessionTiming(long idleSeconds, long secondsLeft);
// Stops the clock; waits are unlimited again and no bar is drawn.
void EndSessionTiming();

// What ends the session when the clock runs out. It must not return (it
// shows the exit screen, completes the files and exits).
void SetSessionEndHook(void (*hook)(SessionEnd reason));

// Called before each wait for keys: shows, updates or removes the warning
// bar, ends the session when its time is up, and returns how long the wait
// may last in milliseconds (-1: no limit).
int PrepareSessionWait();
// Called before each wait for room to write, while the caller reads nothing
// (so nothing is drawn): ends the session when the board's time is up, as
// PrepareSessionWait does, and returns how long the wait may last (-1: no
// limit). When the idle limit is over instead, the clock stops and idleOver
// is set: nothing has been read for all that while (no key is taken while
// output waits), and the caller is taken for gone.
int PrepareOutputWait(bool& idleOver);
// Called when keys have arrived: restarts the idle count and removes the
// bar. True when the keys must be discarded: they answered the idle bar.
bool NoteSessionKeys();

// Hands the door's waits to the clock above and its lost carrier to the
// sysop's log.
void KeepDoorSessionRules();
