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

// Opens (creating it if need be) the caller's own folder inside outDirectory,
// named after the alias made safe. A symbolic link in its place is refused.
// Returns a directory descriptor, or -1 with a one-line reason; badOut tells
// whether outDirectory itself was the trouble.
int OpenCallerFolder(const std::string& outDirectory, std::string_view alias, std::string& error, bool& badOut);

// Takes over the connection and installs the door backend. False with a
// one-line reason when the connection cannot be used.
bool StartDoorConsole(const DoorSettings& settings, std::string& error);

// Draws the last screen, resets the attributes, shows the cursor and gives
// the connection back as it was found.
void StopDoorConsole();
