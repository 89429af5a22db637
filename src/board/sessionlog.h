// The sysop's log of a door session: one line per event on standard error,
// which boards collect into their own logs, in a fixed form
//   yoxapp[node 3]: start alias="Wizard" connection=socket
// Nothing from the drop file goes in but the node, the alias and the kind of
// connection (some boards put the caller's password in it).
//
// Under a board that runs the door on a pseudo-terminal and gives it the same
// terminal as standard error, a log line would land in the middle of the
// caller's picture; the log is then kept quiet (see OpenSessionLog).
//
// A board that stops reading its log never holds the door up: the log is
// written without waiting, and what finds no room is dropped and counted.
#pragma once

#include <string>
#include <string_view>

// The line for an event, with its line end. Events are a word and then
// key=value details; the alias is quoted with its control bytes escaped.
std::string FormatLogLine(int node, std::string_view event);
// The same with another label in the brackets: "web 4711" for a web
// session, which has no node and is told apart by its process id.
std::string FormatLabelledLogLine(std::string_view label, std::string_view event);
std::string NodeLogLabel(int node);
std::string LogStartEvent(std::string_view alias, std::string_view connection);
std::string LogSavedEvent(std::string_view kind, std::string_view file);
std::string LogNotSavedEvent(std::string_view file, std::string_view reason);
std::string LogRefusedEvent(std::string_view reason);
std::string LogExitEvent(int status);
// Said before the next line that finds room: this many lines found none.
std::string LogDroppedEvent(long lines);
constexpr std::string_view LogCarrierLostEvent = "carrier-lost";
constexpr std::string_view LogIdleTimeOutEvent = "time-out reason=idle";
constexpr std::string_view LogTimeUpEvent = "time-out reason=time-left";

// A value in double quotes, with quotes, backslashes and bytes outside
// printable ASCII written as escapes, so a line stays one line.
std::string QuoteLogValue(std::string_view text);

// True when the two descriptors are the same file, or the same terminal
// opened twice.
bool SameFileOrTerminal(int a, int b);

// Starts the log for this node. It writes to standard error unless standard
// error is missing or is the caller's connection (any of the descriptors
// given, -1 for none), in which case every log call does nothing.
void OpenSessionLog(int node, int connectionIn, int connectionOut);
void OpenLabelledSessionLog(std::string_view label, int connectionIn, int connectionOut);
bool SessionLogEnabled();
// Writes the event's line to the log without ever waiting: a line the log
// has no room for is dropped and counted (see LogDroppedEvent). A log with
// no reader ends nothing (SIGPIPE is ignored by then, see main).
void LogSessionEvent(std::string_view event);
