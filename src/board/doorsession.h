// The time limits of a door session as the door backend's wait for keys
// keeps them: before each wait the warning bar is brought up to date and the
// wait is limited to the next moment the clock has something to do; keys
// that arrive restart the idle count. When the time is up the procedure main
// registered ends the session.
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
// Called when keys have arrived: restarts the idle count and removes the
// bar. True when the keys must be discarded: they answered the idle bar.
bool NoteSessionKeys();
