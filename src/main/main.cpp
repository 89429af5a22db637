// Program entry: read the command line, take the terminal (or, as a door,
// the caller's connection), run the menu until Exit, give it back.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/door.h"
#include "console/files.h"
#include "console/terminal.h"
#include "forms/appfile.h"
#include "main/options.h"
#include "menu/menu.h"

namespace {

int Refuse(int status, const std::string& error) {
  std::fprintf(stderr, "yoxapp: %s\n", error.c_str());
  return status;
}

// Everything a door needs is checked before anything is created or sent:
// the drop file, the connection it names, then the caller's folder.
int StartDoor(const ProgramOptions& options) {
  std::string error;
  DropFile drop;
  if (!ReadDropFile(options.doorFile, drop, error)) return Refuse(ExitUsage, error);
  DoorSettings settings;
  settings.connection = drop.connection;
  settings.socketHandle = drop.socketHandle;
  settings.charset = options.doorUtf8 ? DoorCharset::Utf8 : DoorCharset::Cp437;
  if (!CheckDoorConnection(settings, error)) return Refuse(ExitUsage, error);
  bool badOut = false;
  const int folder = OpenCallerFolder(options.outDirectory.empty() ? "." : options.outDirectory, drop.alias,
                                      error, badOut);
  if (folder < 0) return Refuse(badOut ? ExitUsage : ExitFailure, error);
  SetFileDirectoryDescriptor(folder);
  ApplicationReachesBoard = true;
  if (!StartDoorConsole(settings, error)) return Refuse(ExitFailure, error);
  return ExitOk;
}

int StartLocal(const ProgramOptions& options) {
  std::string error;
  if (!options.outDirectory.empty() && !SetFileDirectory(options.outDirectory, error)) {
    return Refuse(ExitUsage, error);
  }
  return StartTerminalConsole() ? ExitOk : ExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return Refuse(ExitUsage, error);
  if (options.showHelp) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitOk;
  }
  if (options.showVersion) {
    std::puts("yoxapp " YOX_VERSION);
    return ExitOk;
  }

  const bool door = !options.doorFile.empty();
  if (const int status = door ? StartDoor(options) : StartLocal(options); status != ExitOk) return status;
  RunMainMenu();
  // The exit sequence has done both already; they only make the end certain.
  CloseApplicationFile();
  GotoXY(1, 25);
  if (door) {
    StopDoorConsole();
  } else {
    StopTerminalConsole();
  }
  return ExitOk;
}
