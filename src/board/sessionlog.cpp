#include "board/sessionlog.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr std::string_view LogPrefix = "yoxapp";

bool logEnabled = false;
std::string logLabel = "node 0";

// Where the lines go. Standard error is shared with the board (the same
// open pipe or terminal, often the same file description), so it is never
// switched to non-blocking: a pipe or terminal is opened again, as a
// description of the log's own, non-blocking; a socket is sent to without
// waiting; a regular file takes a write at once anyway. Where the pipe or
// terminal cannot be opened again (no /proc, or not the door's to open), a
// poll tells whether there is room before each write: only another writer
// filling the pipe between the two could then make a write wait.
enum class LogChannel { Plain, OwnDescription, Socket, PollFirst };
LogChannel channel = LogChannel::Plain;
int logDescriptor = STDERR_FILENO;

// A line that went out in part (a socket may take less): its rest goes
// first, before anything else.
std::string unfinished;
// Lines dropped for want of room since the last that went out.
long droppedLines = 0;

void CloseOwnDescription() {
  if (channel == LogChannel::OwnDescription) ::close(logDescriptor);
  channel = LogChannel::Plain;
  logDescriptor = STDERR_FILENO;
}

void ChooseChannel() {
  CloseOwnDescription();
  struct stat status {};
  if (::fstat(STDERR_FILENO, &status) != 0 || S_ISREG(status.st_mode)) return;
  if (S_ISSOCK(status.st_mode)) {
    channel = LogChannel::Socket;
    return;
  }
  const int own = ::open("/proc/self/fd/2", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) {
    channel = LogChannel::OwnDescription;
    logDescriptor = own;
  } else {
    channel = LogChannel::PollFirst;
  }
}

// One attempt, without waiting: how many bytes went out (0 when there was no
// room or the log cannot be written at all).
size_t Offer(std::string_view bytes) {
  if (channel == LogChannel::PollFirst) {
    pollfd room{logDescriptor, POLLOUT, 0};
    if (::poll(&room, 1, 0) <= 0) return 0;
  }
  for (;;) {
    const ssize_t written = channel == LogChannel::Socket
                                ? ::send(logDescriptor, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                                : ::write(logDescriptor, bytes.data(), bytes.size());
    if (written >= 0) return static_cast<size_t>(written);
    if (errno != EINTR) return 0;
  }
}

// Writes the line whole, or counts it dropped; the count is said first once
// there is room again.
void Emit(const std::string& line) {
  if (!unfinished.empty()) {
    unfinished.erase(0, Offer(unfinished));
    if (!unfinished.empty()) {
      ++droppedLines;
      return;
    }
  }
  std::string text = line;
  if (droppedLines > 0) {
    text = FormatLabelledLogLine(logLabel, LogDroppedEvent(droppedLines)) + line;
  }
  const size_t sent = Offer(text);
  if (sent == 0) {
    ++droppedLines;
    return;
  }
  droppedLines = 0;
  unfinished = text.substr(sent);
}

bool IsPrintableAscii(unsigned char c) { return c >= 0x20 && c < 0x7F; }

}  // namespace

std::string QuoteLogValue(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (IsPrintableAscii(byte)) {
      quoted += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  return quoted + "\"";
}

std::string FormatLogLine(int node, std::string_view event) {
  return FormatLabelledLogLine(NodeLogLabel(node), event);
}

std::string FormatLabelledLogLine(std::string_view label, std::string_view event) {
  return std::string(LogPrefix) + "[" + std::string(label) + "]: " + std::string(event) + "\n";
}

std::string NodeLogLabel(int node) { return "node " + std::to_string(node); }

std::string LogStartEvent(std::string_view alias, std::string_view connection) {
  return "start alias=" + QuoteLogValue(alias) + " connection=" + std::string(connection);
}

std::string LogSavedEvent(std::string_view kind, std::string_view file) {
  return "saved kind=" + std::string(kind) + " file=" + QuoteLogValue(file);
}

std::string LogNotSavedEvent(std::string_view file, std::string_view reason) {
  return "not-saved file=" + QuoteLogValue(file) + " reason=" + QuoteLogValue(reason);
}

std::string LogRefusedEvent(std::string_view reason) { return "refused reason=" + std::string(reason); }

std::string LogExitEvent(int status) { return "exit status=" + std::to_string(status); }

std::string LogDroppedEvent(long lines) { return "log-dropped lines=" + std::to_string(lines); }

bool SameFileOrTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  if (a < 0 || b < 0 || ::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return false;
  if (first.st_dev == second.st_dev && first.st_ino == second.st_ino) return true;
  // A terminal opened twice (or through /dev/tty) is two inodes, one device.
  return S_ISCHR(first.st_mode) && S_ISCHR(second.st_mode) && first.st_rdev == second.st_rdev &&
         ::isatty(a) && ::isatty(b);
}

void OpenSessionLog(int node, int connectionIn, int connectionOut) {
  OpenLabelledSessionLog(NodeLogLabel(node), connectionIn, connectionOut);
}

void OpenLabelledSessionLog(std::string_view label, int connectionIn, int connectionOut) {
  struct stat status {};
  const bool stderrOpen = ::fstat(STDERR_FILENO, &status) == 0;
  logEnabled = stderrOpen && !SameFileOrTerminal(STDERR_FILENO, connectionIn) &&
               !SameFileOrTerminal(STDERR_FILENO, connectionOut);
  logLabel = label;
  unfinished.clear();
  droppedLines = 0;
  if (logEnabled) {
    ChooseChannel();
  } else {
    CloseOwnDescription();
  }
}

bool SessionLogEnabled() { return logEnabled; }

void LogSessionEvent(std::string_view event) {
  if (logEnabled) Emit(FormatLabelledLogLine(logLabel, event));
}
