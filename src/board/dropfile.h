// Drop files: the few facts a bulletin board hands a door program about the
// caller, read from DOOR32.SYS or DOOR.SYS. Pure text work, no terminal.
#pragma once

#include <string>
#include <string_view>

#include "door/connection.h"

struct DropFile {
  DropConnection connection = DropConnection::Stdio;
  int socketHandle = -1;      // DOOR32.SYS line 2 when the connection is a socket
  std::string alias;          // DOOR32.SYS line 7; DOOR.SYS line 36 (52 lines) or line 10
  std::string userName;       // DOOR32.SYS line 6; DOOR.SYS line 10
  int node = 0;               // DOOR32.SYS line 11; DOOR.SYS line 4
  long secondsLeft = -1;      // -1: unknown
  bool ansi = true;           // emulation ANSI (DOOR32 line 10 >= 1; DOOR.SYS line 20 GR)
  bool highCharacters = true; // false for DOOR.SYS line 20 "7E"
};

// Reads DOOR32.SYS or DOOR.SYS (told apart by the file name, any case; a file
// of another name by its content), CR LF or LF line ends. False with a
// one-line error (no newline) for an unreadable or malformed file.
bool ReadDropFile(const std::string& path, DropFile& drop, std::string& error);
bool ParseDoor32Sys(std::string_view text, DropFile& drop, std::string& error);
bool ParseDoorSys(std::string_view text, DropFile& drop, std::string& error);
// The text of a drop file whose name (a path may lead) is fileName.
bool ParseDropFile(std::string_view text, std::string_view fileName, DropFile& drop, std::string& error);

// The alias as one folder name: at most 32 ASCII letters, digits, '.', '_',
// '-' and '~', never empty, never starting with '.' or '-'. An alias of 1 to
// 32 letters, digits, '.', '_' and '-', not starting with '.' or '-', is its
// own name. Any other becomes its runs of other characters as one '_' each,
// cut to 15 characters ("unnamed" if empty), then '~' and the first 16 hex
// digits of the SHA-256 of its exact bytes. Different aliases get different
// names, the same alias always the same one.
std::string SafeFolderName(std::string_view alias);
