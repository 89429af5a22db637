// A door session that cannot be served ends before the first screen with one
// plain line to the caller: no colours, no cursor moves, nothing a plain
// teletype could not show.
#pragma once

#include <string_view>

#include "board/dropfile.h"

constexpr std::string_view AnsiNeededLine =
    "Sorry, this application needs an ANSI terminal with the PC character set.";
constexpr std::string_view CallerBusyLine =
    "Your application is already open on another node; please call again later.";

// True when the board says the caller's terminal shows no ANSI screens or
// no code page 437 high characters.
bool NeedsAnsiRefusal(const DropFile& drop);

// Sends the line and a CR LF on the connection (a socket, a pipe or a
// terminal), never raising SIGPIPE. A caller who is gone is not an error.
void SayToCaller(int descriptor, std::string_view line);
