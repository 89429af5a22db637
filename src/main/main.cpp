// Program entry: read the command line, take the terminal, run the menu until
// Exit, give the terminal back, and say which application files were given up.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/files.h"
#include "console/terminal.h"
#include "forms/appfile.h"
#include "main/options.h"
#include "menu/menu.h"

int main(int argc, char** argv) {
  ProgramOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "yoxapp: %s\n", error.c_str());
    return ExitUsage;
  }
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitOk;
  }
  if (options.showVersion) {
    std::puts("yoxapp " YOX_VERSION);
    return ExitOk;
  }

  SetTerminalPalette(options.palette);
  if (!StartTerminalConsole()) return ExitFailure;
  RunMainMenu();
  // The exit sequence has done both already; they only make the end certain.
  CloseApplicationFile();
  GotoXY(1, 25);
  StopTerminalConsole();
  // A file given up is a failure: said once the terminal is the shell's again.
  for (const std::string& line : FilesGivenUp()) std::fprintf(stderr, "yoxapp: %s\n", line.c_str());
  return FilesGivenUp().empty() ? ExitOk : ExitFailure;
}
