// The command line. With no arguments the program runs as it always has, in
// the local terminal; the options below add the other ways to run it.
#pragma once

#include <string>

#include "console/terminal.h"

// Exit statuses, as the man page gives them.
constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;  // no usable terminal, or an application file given up
constexpr int ExitUsage = 2;    // bad arguments

struct ProgramOptions {
  bool showHelp = false;
  bool showVersion = false;
  TerminalPalette palette = TerminalPalette::Vga;
};

// Reads argv with getopt_long. Returns true when the program should go on;
// false with error set to one line (no trailing newline) when the arguments
// are bad.
bool ParseOptions(int argc, char** argv, ProgramOptions& options, std::string& error);

// The text --help prints.
std::string UsageText();
