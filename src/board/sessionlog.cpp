#include "board/sessionlog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr std::string_view LogPrefix = "yoxapp";

bool logEnabled = false;
int logNode = 0;
// Made at start, so that a signal handler only has to write it.
char carrierLostLine[96];
size_t carrierLostLength = 0;

void WriteAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(fd, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    length -= static_cast<size_t>(written);
  }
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
  return std::string(LogPrefix) + "[node " + std::to_string(node) + "]: " + std::string(event) + "\n";
}

std::string LogStartEvent(std::string_view alias, std::string_view connection) {
  return "start alias=" + QuoteLogValue(alias) + " connection=" + std::string(connection);
}

std::string LogSavedEvent(std::string_view kind, std::string_view file) {
  return "saved kind=" + std::string(kind) + " file=" + QuoteLogValue(file);
}

std::string LogRefusedEvent(std::string_view reason) { return "refused reason=" + std::string(reason); }

std::string LogExitEvent(int status) { return "exit status=" + std::to_string(status); }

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
  struct stat status {};
  const bool stderrOpen = ::fstat(STDERR_FILENO, &status) == 0;
  logEnabled = stderrOpen && !SameFileOrTerminal(STDERR_FILENO, connectionIn) &&
               !SameFileOrTerminal(STDERR_FILENO, connectionOut);
  logNode = node;
  const std::string line = FormatLogLine(node, LogCarrierLostEvent);
  carrierLostLength = line.copy(carrierLostLine, sizeof carrierLostLine);
}

bool SessionLogEnabled() { return logEnabled; }

void LogSessionEvent(std::string_view event) {
  if (!logEnabled) return;
  const std::string line = FormatLogLine(logNode, event);
  WriteAll(STDERR_FILENO, line.data(), line.size());
}

void LogCarrierLostNow() {
  if (logEnabled) WriteAll(STDERR_FILENO, carrierLostLine, carrierLostLength);
}
