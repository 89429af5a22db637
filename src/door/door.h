// The console for a caller on a bulletin board: the program runs as a door,
// its screen drawn in ANSI-BBS on the connection the board hands over
// (standard input/output, or a telnet socket), keys read from the same.
#pragma once

#include <string>
#include <string_view>

#include "door/ansibbs.h"
#include "board/dropfile.h"

struct DoorSettings {
  DropConnection connection = DropConnection::Stdio;
  int socketHandle = -1;  // the telnet socket when connection is Socket
  DoorCharset charset = DoorCharset::Cp437;
};

// Checks that the connection the drop file names is there to be used.
// False with a one-line reason; nothing is sent.
bool CheckDoorConnection(const DoorSettings& settings, std::string& error);

// Opens (creating it if need be, 0700) the caller's own folder inside
// outDirectory, which is made too when missing (OpenOrMakeFolder), named
// SafeFolderName(alias). A symbolic link in its place is refused.
// Returns a directory descriptor, or -1 with a one-line reason; badOut tells
// whether outDirectory itself was the trouble.
int OpenCallerFolder(const std::string& outDirectory, std::string_view alias, std::string& error, bool& badOut);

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
