// The command line. With no arguments the program runs as it always has, in
// the local terminal; the options below add the other ways to run it.
#pragma once

#include <string>

#include "terminal/terminal.h"

// Exit statuses, as the man page gives them.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // no usable terminal, or an application file given up
constexpr int ExitUsage = 2;    // bad arguments, or a drop file that cannot be used

struct ProgramOptions {
  bool showHelp = false;
  bool showVersion = false;
  TerminalPalette palette = TerminalPalette::Vga;  // --palette: the local terminal's colours
  std::string doorFile;      // --door: the drop file; empty runs in the local terminal
  std::string outDirectory;  // --out: where application files go; empty is the current directory
  bool doorUtf8 = false;     // --utf8 / --cp437: the door's output character set
  bool doorCharsetGiven = false;
  long idleSeconds = 300;    // --idle: a door session ends after this long without a key; 0 never
  bool idleGiven = false;
  bool web = false;          // --web: a session on standard input/output for a web page's bridge
  long timeLimitMinutes = 0; // --time-limit: a web session's length at most; 0 no limit
  long webSessions = 0;      // --sessions: web sessions at once in --out at most; 0 no limit
  bool webOnlyGiven = false; // --time-limit or --sessions given
};

// Reads argv with getopt_long. Returns true when the program should go on;
// false with error set to one line (no trailing newline) when the arguments
// are bad.
bool ParseOptions(int argc, char** argv, ProgramOptions& options, std::string& error);

// The text --help prints.
std::string UsageText();

// --help and --version: prints what they ask for and returns true; false
// when neither was given.
bool AnswerInformationOptions(const ProgramOptions& options);
