// The console for a caller on a bulletin board: the program runs as a door,
// its screen drawn in ANSI-BBS on the connection the board hands over
// (standard input/output, or a telnet socket), keys read from the same.
#pragma once

#include <string>
#include <string_view>

#include "door/ansibbs.h"
#include "door/connection.h"

struct DoorSettings {
  DropConnection connection = DropConnection::Stdio;
  int socketHandle = -1;  // the telnet socket when connection is Socket
  DoorCharset charset = DoorCharset::Cp437;
};

// Checks that the connection the drop file names is there to be used.
// False with a one-line reason; nothing is sent.
bool CheckDoorConnection(const DoorSettings& settings, std::string& error);

// What the session's rules (the board's time limits, its log) have to say at
// the door's waits. Any entry may be left empty: the waits are then
// unlimited and nothing is noted.
struct DoorSessionRules {
  // Before each wait for keys: how long it may last in milliseconds (-1: no
  // limit). It may end the session instead of returning.
  int (*keyWait)() = nullptr;
  // Keys came in; true when they are to be dropped (they only answered a bar).
  bool (*keysCame)() = nullptr;
  // Before each wait for room to write: how long it may last; idleOver set
  // when the caller has read nothing for so long that they count as gone.
  int (*outputWait)(bool& idleOver) = nullptr;
  // The caller is gone; said before the session ends by SIGHUP.
  void (*carrierLost)() = nullptr;
};
void SetDoorSessionRules(const DoorSessionRules& rules);

// Takes over the connection and installs the door backend. False with a
// one-line reason when the connection cannot be used.
bool StartDoorConsole(const DoorSettings& settings, std::string& error);

// The session is ending in order (its clock ran out): from here on a write
// waits only briefly for room, and what a caller who does not read cannot
// take is given up.
void StartDoorEnding();

// Told when a signal or a lost connection ends the session, once the open
// file is completed and the connection given back, just before the program
// dies by the signal.
void SetDoorSignalEndHook(void (*hook)());

// Draws the last screen, resets the attributes, shows the cursor and gives
// the connection back as it was found; its writes wait only briefly.
void StopDoorConsole();
