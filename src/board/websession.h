// A session that comes in through a web page: a WebSocket bridge (websockify
// to a local port, where socat forks one process per connection) hands the
// visitor's bytes to the program on standard input and output. There is no
// board and so no drop file, no alias and no node. What such a session needs
// beyond a door's: a folder of its own for each connection, named by the time
// it came; a cap on sessions at once that turns the extra visitor away with a
// line rather than leaving them waiting on a blank page; and the address the
// connection came from for the log, taken from the environment socat sets
// and checked, since it is outside input.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// The first part of a connection's folder name: "web-20261213-062233" for
// 06:22:33 UTC on 13 December 2026. UTC keeps the names in the order the
// connections came across changes of daylight saving time.
std::string ConnectionFolderStem(std::time_t when);

// Creates the connection's own folder inside outDirectory, mode 0700: the
// stem, then "-001", "-002", ..., the first number that no folder has yet.
// mkdir either creates a name or fails, so two connections in one second
// never share a folder, and the names sort in the order the folders were
// made. Returns a directory descriptor and sets name, or -1 with a one-line
// reason; badOut tells whether outDirectory itself was the trouble.
int CreateConnectionFolder(const std::string& outDirectory, std::time_t when, std::string& name, std::string& error,
                           bool& badOut);

// The address the connection came from, as the log shows it:
// "192.0.2.7:51234" or "[2001:db8::1]:51234"; "unknown" when the variables
// are missing and "invalid" when they are not an address and a port (their
// text never reaches the log).
std::string PeerForLog(const char* address, const char* port);

enum class SessionPlace {
  Taken,   // this process holds one of the places until it ends
  Full,    // every place is held by another session
  Failed,  // no place could be looked at (no lock file): the session goes on
};

// Takes one of `places` places for web sessions in outDirectory without
// waiting. The places are byte locks on one file there, ".web-sessions",
// held by an open file description of this process's own: they go when the
// process ends, however it ends, and a crashed session never keeps one.
SessionPlace TakeSessionPlace(const std::string& outDirectory, long places);

// What a visitor is told when every place is taken.
constexpr std::string_view SessionsFullLine =
    "Sorry, every place for an application is taken just now; please try again in a few minutes.";

// The log's start event for a web session; folder is left out when empty.
std::string LogWebStartEvent(std::string_view peer, std::string_view folder);
