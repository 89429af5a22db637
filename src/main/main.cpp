// Program entry: read the command line, take the terminal (or, as a door,
// the caller's connection), run the menu until Exit, give it back, and say
// which application files were given up.
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "board/callerfolder.h"
#include "board/callerlock.h"
#include "board/doorrefusal.h"
#include "board/doorsession.h"
#include "board/sessionlog.h"
#include "board/websession.h"
#include "console/console.h"
#include "console/files.h"
#include "console/signals.h"
#include "door/door.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "main/options.h"
#include "menu/menu.h"
#include "terminal/terminal.h"

namespace {

// What a start returns when the session is to run; anything else is the
// exit status to end with.
constexpr int RunSession = -1;

// The kinds as the sysop's log names them, kinds 1-6.
constexpr std::string_view KindLogNames[] = {"ansi", "vga-rip", "coder", "musician", "writer", "courier"};

int Refuse(int status, const std::string& error) {
  std::fprintf(stderr, "yoxapp: %s\n", error.c_str());
  return status;
}

void LogFormSaved(int kind, std::string_view fileName) {
  if (kind >= 1 && kind <= 6) LogSessionEvent(LogSavedEvent(KindLogNames[kind - 1], fileName));
}

// A folder that cannot be opened or made is named as the option that gave it.
std::string OutError(const ProgramOptions& options, const std::string& error) {
  return options.outDirectory.empty() ? error : "--out " + error;
}

// The log's account of the files once they are settled, however the session
// ends (once, should a signal come while an orderly end is under way): a
// form whose last lines the ending itself wrote is saved, and each file
// given up is not-saved.
void LogFilesOutcome() {
  static bool logged = false;
  if (logged) return;
  logged = true;
  TellFormSavedAtEnd();
  for (const GivenUpFile& file : GivenUpFiles()) LogSessionEvent(LogNotSavedEvent(file.name, file.reason));
}

// A run that lost answers is a failure, however it ended.
int RunStatus() { return GivenUpFiles().empty() ? ExitOk : ExitFailure; }

// The clock ran out: the same way out as Exit from the menu, then the end.
// Nobody is there to answer a disk-error bar, so the kept lines are written
// first without asking, as for a hang-up; the exit sequence then finds the
// file closed. A caller who is not reading is not waited for.
[[noreturn]] void EndSessionByClock(SessionEnd reason) {
  StartDoorEnding();
  LogSessionEvent(reason == SessionEnd::Idle ? LogIdleTimeOutEvent : LogTimeUpEvent);
  RunHangupHook();
  LogFilesOutcome();
  ExitSequence();
  StopDoorConsole();
  const int status = RunStatus();
  LogSessionEvent(LogExitEvent(status));
  std::exit(status);
}

// A caller the door cannot serve is told why in one line; the session ends
// there, in order.
int SendAway(const DoorSettings& settings, std::string_view line, std::string_view reason) {
  SayToCaller(settings.connection == DropConnection::Socket ? settings.socketHandle : STDOUT_FILENO, line);
  LogSessionEvent(LogRefusedEvent(reason));
  LogSessionEvent(LogExitEvent(ExitOk));
  return ExitOk;
}

// The log goes to standard error unless that is the caller's connection.
void StartLog(const DoorSettings& settings, const DropFile& drop) {
  const bool socket = settings.connection == DropConnection::Socket;
  OpenSessionLog(drop.node, socket ? settings.socketHandle : STDIN_FILENO,
                 socket ? settings.socketHandle : STDOUT_FILENO);
  LogSessionEvent(LogStartEvent(drop.alias, socket ? "socket" : "stdio"));
}

// A door caller or a web visitor whose folder is open and locked: their
// files go there, the connection becomes the console, and the session's
// rules (its clock, its log) take their places at the door's waits.
int ServeCaller(const DoorSettings& settings, int folder, long idleSeconds, long secondsLeft) {
  std::string error;
  SetFileDirectoryDescriptor(folder);
  ApplicationReachesBoard = true;
  if (!StartDoorConsole(settings, error)) return Refuse(ExitFailure, error);
  KeepDoorSessionRules();
  FormSavedHook = LogFormSaved;
  SetSessionEndHook(EndSessionByClock);
  SetDoorSignalEndHook(LogFilesOutcome);
  BeginSessionTiming(idleSeconds, secondsLeft);
  return RunSession;
}

// Everything a door needs is checked before anything is created or sent:
// the drop file, the connection it names, the caller's terminal, then the
// caller's folder and its lock.
int StartDoor(const ProgramOptions& options) {
  // A board's log pipe or a caller's connection without a reader makes a
  // write fail, never ends the program: from the first write on.
  signal(SIGPIPE, SIG_IGN);
  std::string error;
  DropFile drop;
  if (!ReadDropFile(options.doorFile, drop, error)) return Refuse(ExitUsage, error);
  DoorSettings settings;
  settings.connection = drop.connection;
  settings.socketHandle = drop.socketHandle;
  settings.charset = options.doorUtf8 ? DoorCharset::Utf8 : DoorCharset::Cp437;
  if (!CheckDoorConnection(settings, error)) return Refuse(ExitUsage, error);
  if (NeedsAnsiRefusal(drop)) {
    StartLog(settings, drop);
    return SendAway(settings, AnsiNeededLine, "ascii");
  }
  bool badOut = false;
  SetPrivateFiles(true);
  const int folder = OpenCallerFolder(options.outDirectory.empty() ? "." : options.outDirectory, drop.alias,
                                      error, badOut);
  if (folder < 0) return badOut ? Refuse(ExitUsage, OutError(options, error)) : Refuse(ExitFailure, error);
  StartLog(settings, drop);
  // A file system that cannot lock leaves the session unlocked rather than
  // turning every caller away.
  if (LockCallerFolder(folder) == CallerLock::Busy) return SendAway(settings, CallerBusyLine, "busy");
  return ServeCaller(settings, folder, options.idleSeconds, drop.secondsLeft);
}

// A visitor from the web page on standard input and output: no drop file;
// a place among --sessions is taken before the connection's own folder is
// made, so a visitor turned away leaves no empty folder behind.
int StartWeb(const ProgramOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // as for a door: from the first write on
  std::string error;
  DoorSettings settings;
  settings.charset = DoorCharset::Utf8;
  if (!CheckDoorConnection(settings, error)) return Refuse(ExitUsage, error);
  const std::string out = options.outDirectory.empty() ? "." : options.outDirectory;
  const std::string peer = PeerForLog(std::getenv("SOCAT_PEERADDR"), std::getenv("SOCAT_PEERPORT"));
  OpenLabelledSessionLog("web " + std::to_string(getpid()), STDIN_FILENO, STDOUT_FILENO);
  SetPrivateFiles(true);  // --out too, where the places or the folder make it
  if (TakeSessionPlace(out, options.webSessions) == SessionPlace::Full) {
    LogSessionEvent(LogWebStartEvent(peer, ""));
    return SendAway(settings, SessionsFullLine, "full");
  }
  std::string folderName;
  bool badOut = false;
  const int folder = CreateConnectionFolder(out, std::time(nullptr), folderName, error, badOut);
  if (folder < 0) return badOut ? Refuse(ExitUsage, OutError(options, error)) : Refuse(ExitFailure, error);
  LogSessionEvent(LogWebStartEvent(peer, folderName));
  LockCallerFolder(folder);  // a door caller of the same name in a shared --out waits its turn
  return ServeCaller(settings, folder, options.idleSeconds,
                     options.timeLimitMinutes > 0 ? options.timeLimitMinutes * 60 : -1);
}

int StartLocal(const ProgramOptions& options) {
  std::string error;
  if (!options.outDirectory.empty() && !SetFileDirectory(options.outDirectory, error)) {
    return Refuse(ExitUsage, OutError(options, error));
  }
  return StartTerminalConsole() ? RunSession : ExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  // A file-size limit is a failed write to be reported, never a death: the
  // last words on a standard error that is a file over the limit included.
  std::signal(SIGXFSZ, SIG_IGN);
  ProgramOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) return Refuse(ExitUsage, error);
  if (AnswerInformationOptions(options)) return ExitOk;

  SetTerminalPalette(options.palette);
  const bool door = !options.doorFile.empty() || options.web;
  const int started = options.web ? StartWeb(options) : door ? StartDoor(options) : StartLocal(options);
  if (started != RunSession) return started;
  RunMainMenu();
  // The exit sequence has done both already; they only make the end certain.
  CloseApplicationFile();
  GotoXY(1, 25);
  const int status = RunStatus();
  if (door) {
    EndSessionTiming();
    LogFilesOutcome();
    StopDoorConsole();
    LogSessionEvent(LogExitEvent(status));
  } else {
    StopTerminalConsole();
    // A file given up is a failure: said once the terminal is the shell's again.
    for (const std::string& line : FilesGivenUp()) std::fprintf(stderr, "yoxapp: %s\n", line.c_str());
  }
  return status;
}
