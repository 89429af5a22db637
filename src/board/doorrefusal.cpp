#include "board/doorrefusal.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// send() keeps a closed socket from raising SIGPIPE; anything that is not a
// socket goes through write(), with SIGPIPE ignored by the caller.
ssize_t SendSome(int descriptor, const char* data, size_t length) {
  const ssize_t sent = ::send(descriptor, data, length, MSG_NOSIGNAL);
  if (sent >= 0 || errno != ENOTSOCK) return sent;
  return ::write(descriptor, data, length);
}

}  // namespace

bool NeedsAnsiRefusal(const DropFile& drop) { return !drop.ansi || !drop.highCharacters; }

void SayToCaller(int descriptor, std::string_view line) {
  struct sigaction ignore {};
  struct sigaction saved {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &saved);
  const std::string bytes = std::string(line) + "\r\n";
  const char* data = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t sent = SendSome(descriptor, data, left);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) break;
    data += sent;
    left -= static_cast<size_t>(sent);
  }
  ::sigaction(SIGPIPE, &saved, nullptr);
}
