// Program entry on Windows: read the command line, take the console window,
// run the menu until Exit, give it back, and say which application files
// were given up. There is no door here: a board's callers are served by the
// program on a POSIX system.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/files.h"
#include "forms/appfile.h"
#include "main/options.h"
#include "menu/menu.h"
#include "windows/widen.h"
#include "windows/windows_console.h"

namespace {

// A board's door and a web page's sessions run the program on Linux.
const char* const NoDoorMessage = "--door is not available on Windows";
const char* const NoWebMessage = "--web is not available on Windows";

// A line on standard error: as UTF-16 where that is a console (a path may
// hold any character), as UTF-8 where it is a file or a pipe.
void SayOnStandardError(const std::string& line) {
  const std::string text = "yoxapp: " + line + "\n";
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0, written = 0;
  if (GetConsoleMode(error, &mode)) {
    const std::wstring wide = Widen(text);
    WriteConsoleW(error, wide.c_str(), static_cast<DWORD>(wide.size()), &written, nullptr);
  } else {
    std::fputs(text.c_str(), stderr);
  }
}

int Refuse(int status, const std::string& error) {
  SayOnStandardError(error);
  return status;
}

// A window that opened for the program alone (started from Explorer)
// closes with it: a file given up is then said where it can be read.
void HoldWindowIfItWouldClose() {
  DWORD processes[2];
  if (GetConsoleProcessList(processes, 2) != 1) return;
  SayOnStandardError("press Enter to close this window");
  std::getchar();
}

}  // namespace

int wmain(int argc, wchar_t** wideArgv) {
  // The command line as UTF-8, as the rest of the program reads text.
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(Narrow(wideArgv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  ProgramOptions options;
  std::string error;
  if (!ParseOptions(argc, argv.data(), options, error)) return Refuse(ExitUsage, error);
  if (AnswerInformationOptions(options)) return ExitOk;
  if (!options.doorFile.empty()) return Refuse(ExitUsage, NoDoorMessage);
  if (options.web) return Refuse(ExitUsage, NoWebMessage);
  if (!options.outDirectory.empty() && !SetFileDirectory(options.outDirectory, error)) {
    return Refuse(ExitUsage, error);
  }
  if (!StartWindowsConsole(options.palette == TerminalPalette::Vga)) return ExitFailure;

  RunMainMenu();
  // The exit sequence has done both already; they only make the end certain.
  CloseApplicationFile();
  GotoXY(1, 25);
  const int status = FilesGivenUp().empty() ? ExitOk : ExitFailure;
  StopWindowsConsole();
  // A file given up is a failure: said once the console is the user's again.
  for (const std::string& line : FilesGivenUp()) SayOnStandardError(line);
  if (status != ExitOk) HoldWindowIfItWouldClose();
  return status;
}
