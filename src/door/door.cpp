// The door backend. Every wait is one ppoll on the connection with the
// ending signals let in only there (see signals.h): the handler just records
// the signal, and the wait then ends the session in ordinary code (ended
// fields to the disk, the caller's terminal reset, death by that signal). A
// connection that reads EOF or fails on read or write is a lost carrier and
// ends the same way, as SIGHUP. Output goes out without blocking outside
// ppoll, so a caller who stops reading never keeps a signal from ending the
// session; the wait for room to write keeps the session's clock as the wait
// for keys does, and once the session is ending it is short.
#include "door/door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "console/backend.h"
#include "console/clock.h"
#include "console/console.h"
#include "console/keydecoder.h"
#include "console/signals.h"
#include "door/doorkeys.h"
#include "door/telnet.h"

namespace {

// How long an Esc may wait for the rest of its sequence. Longer than on a
// local terminal: over a network a sequence can arrive in two packets.
constexpr int EscapeTimeoutMs = 100;
// Once the session is ending, how long a write may wait for room for a
// caller who is not reading any more.
constexpr int FinalWriteLimitMs = 250;

// What the session's rules say at the waits (SetDoorSessionRules).
DoorSessionRules rules;

// ---------------------------------------------------------------------------
// What a crash must put back, touched there only with async-signal-safe calls.

struct SavedModes {
  int descriptor = -1;  // -1: nothing to restore
  termios modes{};
};
SavedModes savedModes[2];  // standard input and output when they are terminals

struct SavedFlags {
  int descriptor = -1;
  int flags = -1;  // the file flags before the session, -1 if unchanged
};
SavedFlags savedFlags;

// The caller's terminal modes and the output's flags as they were found.
void RestoreConnectionNow() {
  for (SavedModes& saved : savedModes) {
    if (saved.descriptor >= 0) tcsetattr(saved.descriptor, TCSANOW, &saved.modes);
    saved.descriptor = -1;
  }
  if (savedFlags.flags >= 0) fcntl(savedFlags.descriptor, F_SETFL, savedFlags.flags);
  savedFlags.flags = -1;
}

// ---------------------------------------------------------------------------
// Small facts.

// The PC hides the cursor with a start line above the end line (9,0) or
// bit 5 of the start line.
bool CursorHidden(uint8_t start, uint8_t end) { return (start & 0x20) || start > end; }

bool IsOpenSocket(int descriptor) {
  struct stat status {};
  return descriptor >= 0 && fstat(descriptor, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool IsOpen(int descriptor) { return fcntl(descriptor, F_GETFL) >= 0; }

bool SameFile(int first, int second) {
  struct stat a {}, b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Keys arrive byte by byte as typed; output goes out unchanged.
void SetRawMode(int descriptor, SavedModes& saved) {
  if (!isatty(descriptor) || tcgetattr(descriptor, &saved.modes) != 0) return;
  termios raw = saved.modes;
  cfmakeraw(&raw);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(descriptor, TCSANOW, &raw) == 0) saved.descriptor = descriptor;
}

// ---------------------------------------------------------------------------
// The backend.

void LeaveBySignal();

class DoorBackend : public ConsoleBackend {
 public:
  bool Open(const DoorSettings& settings, std::string& error);
  void Close();

  void Present() override;
  void ReadKeyBytes(std::deque<uint8_t>& keys) override;
  void Sleep(unsigned milliseconds) override;
  void Bell() override;
  void DropPendingInput() override;
  uint32_t RandomSeed() override;
  void GiveBack();
  void StartEnding() { finalWrites_ = true; }

 private:
  int Wait(pollfd* watched, nfds_t count, int timeoutMs);
  bool WaitForRoom();
  void Pump(int timeoutMs);
  void ReadConnection();
  bool HasPartial() const { return keyReader_->HasPartial() || decoder_.HasPartial(); }
  void TakeDecodedKeys(bool expire);
  void Send(std::string_view bytes);
  [[noreturn]] void EndSession(int sig);

  int input_ = STDIN_FILENO;
  int output_ = STDOUT_FILENO;
  bool socket_ = false;
  bool finalWrites_ = false;  // the session is ending: waits for room to write are short
  bool ending_ = false;       // the connection is being given back: output failures are no longer news
  std::optional<AnsiBbsScreen> screen_;
  std::optional<BbsKeyReader> keyReader_;
  TelnetFilter telnet_;
  KeyDecoder decoder_;
  std::string decodedKeys_;  // PC key bytes read but not yet handed over
  long long escapeDeadline_ = 0;
};

bool DoorBackend::Open(const DoorSettings& settings, std::string& error) {
  if (!CheckDoorConnection(settings, error)) return false;
  socket_ = settings.connection == DropConnection::Socket;
  input_ = socket_ ? settings.socketHandle : STDIN_FILENO;
  output_ = socket_ ? settings.socketHandle : STDOUT_FILENO;
  screen_.emplace(settings.charset);
  keyReader_.emplace();
  telnet_ = TelnetFilter{};
  // A plain telnet client stays in line mode with local echo until the
  // server offers what a board would; a board that negotiated already has
  // these agreed, and its client ignores the offer or answers it, which the
  // filter drops unanswered.
  if (socket_) telnet_.OfferOptions();
  decoder_.Clear();
  decoder_.SetCharset(settings.charset == DoorCharset::Cp437 ? KeyCharset::Cp437 : KeyCharset::Utf8);
  decodedKeys_.clear();
  finalWrites_ = false;
  ending_ = false;

  ProgramSignalHandlers handlers;
  handlers.crashRestore = RestoreConnectionNow;
  InstallProgramSignals(handlers);
  if (!socket_) {
    SetRawMode(input_, savedModes[0]);
    if (!SameFile(input_, output_)) SetRawMode(output_, savedModes[1]);
    // A socket is written with MSG_DONTWAIT; anything else must not block.
    const int flags = fcntl(output_, F_GETFL);
    if (flags >= 0) {
      savedFlags = {output_, flags};
      fcntl(output_, F_SETFL, flags | O_NONBLOCK);
    }
  }
  Send(DeviceAttributesQuery);
  return true;
}

// The last frame puts the cursor where the program left it, shown, as the
// reset leaves it.
void DoorBackend::Close() {
  finalWrites_ = true;
  Send(screen_->Frame(ScreenBuffer, WhereX(), WhereY(), true));
  ending_ = true;
  Send(screen_->Finish());
  RestoreConnectionNow();
  RemoveProgramSignals();
}

// The caller's terminal gets its reset if it still listens, and the
// connection is put back as it was found.
void DoorBackend::GiveBack() {
  finalWrites_ = true;
  if (!ending_) {
    ending_ = true;
    Send(screen_->Finish());
  }
  RestoreConnectionNow();
}

// The caller is gone or a signal asked the program to end: the file module
// completes what was ended, the connection is given back, and the program
// ends by the signal.
void DoorBackend::EndSession(int sig) {
  if (sig == SIGHUP && rules.carrierLost) rules.carrierLost();
  EndProgramBySignal(sig, LeaveBySignal);
}

// A signal that came in the wait ends the session.
int DoorBackend::Wait(pollfd* watched, nfds_t count, int timeoutMs) {
  const int ready = WaitLettingSignalsIn(watched, count, timeoutMs);
  if (const int sig = PendingEndingSignal(); sig != 0 && !ending_) EndSession(sig);
  return ready;
}

void DoorBackend::Send(std::string_view bytes) {
  std::string escaped;
  if (socket_) {
    escaped = telnet_.Output(bytes);
    bytes = escaped;
  }
  while (!bytes.empty()) {
    const ssize_t sent = socket_ ? send(output_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : write(output_, bytes.data(), bytes.size());
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitForRoom()) return;
      continue;
    }
    if (ending_) return;
    EndSession(SIGHUP);  // EPIPE, EIO, ECONNRESET: the caller is gone
  }
}

// Waits for room to write; false when the rest is given up. While the
// session runs, the wait keeps its clock: the board's time ends the session
// in order, and the idle limit, with nothing read all that while, is a
// caller who is gone. Once the session is ending, the wait is short.
bool DoorBackend::WaitForRoom() {
  pollfd room{output_, POLLOUT, 0};
  if (finalWrites_) return Wait(&room, 1, FinalWriteLimitMs) > 0;
  bool idleOver = false;
  const int limit = rules.outputWait ? rules.outputWait(idleOver) : -1;
  if (idleOver) EndSession(SIGHUP);
  Wait(&room, 1, limit);
  return true;
}

void DoorBackend::Present() {
  Send(screen_->Frame(ScreenBuffer, WhereX(), WhereY(), !CursorHidden(CursorStart, CursorEnd)));
}

void DoorBackend::TakeDecodedKeys(bool expire) {
  if (expire) {
    std::string rest;
    keyReader_->Expire(rest);
    decoder_.Feed(rest);
    decoder_.Expire(decodedKeys_);
  } else {
    decoder_.TakeKeys(decodedKeys_);
  }
  if (HasPartial()) escapeDeadline_ = MonotonicMs() + EscapeTimeoutMs;
}

void DoorBackend::ReadConnection() {
  char raw[512];
  const ssize_t count = socket_ ? recv(input_, raw, sizeof raw, MSG_DONTWAIT) : read(input_, raw, sizeof raw);
  if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
    EndSession(SIGHUP);
  }
  if (count <= 0) return;
  std::string_view bytes(raw, static_cast<size_t>(count));
  std::string data;
  if (socket_) {
    telnet_.Input(bytes, data);
    bytes = data;
  }
  std::string keys;
  keyReader_->Input(bytes, keys);
  decoder_.Feed(keys);
  TakeDecodedKeys(false);
}

// Waits up to timeoutMs (-1: without limit) for the caller and takes in what
// came. A held Esc shortens the wait to its timeout. A hang-up seen on the
// output alone (a pipe whose reader left) ends the session too.
void DoorBackend::Pump(int timeoutMs) {
  int wait = timeoutMs;
  if (HasPartial()) {
    const long long left = escapeDeadline_ - MonotonicMs();
    if (left <= 0) {
      TakeDecodedKeys(true);
      return;
    }
    wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
  }
  pollfd watched[2] = {{input_, POLLIN, 0}, {output_, 0, 0}};
  const nfds_t count = output_ == input_ ? 1 : 2;
  if (Wait(watched, count, wait) > 0) {
    if (watched[0].revents != 0) ReadConnection();
    if (count == 2 && (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL))) EndSession(SIGHUP);
  }
  if (HasPartial() && MonotonicMs() >= escapeDeadline_) TakeDecodedKeys(true);
}

// The session's clock limits each wait and keeps the warning bar; keys that
// answer the idle bar are dropped.
void DoorBackend::ReadKeyBytes(std::deque<uint8_t>& keys) {
  while (decodedKeys_.empty()) {
    const int limit = rules.keyWait ? rules.keyWait() : -1;
    Present();
    Pump(limit);
    if (!decodedKeys_.empty() && rules.keysCame && rules.keysCame()) decodedKeys_.clear();
  }
  for (char key : decodedKeys_) keys.push_back(static_cast<uint8_t>(key));
  decodedKeys_.clear();
}

void DoorBackend::Sleep(unsigned milliseconds) {
  const long long deadline = MonotonicMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - MonotonicMs()) {
    Pump(static_cast<int>(std::min<long long>(left, 1 << 30)));
  }
}

void DoorBackend::Bell() {
  Present();
  Send("\a");
}

// What has arrived is read through the telnet layer (whose state must
// follow the stream) and thrown away.
void DoorBackend::DropPendingInput() {
  if (isatty(input_)) tcflush(input_, TCIFLUSH);
  pollfd waiting{input_, POLLIN, 0};
  while (poll(&waiting, 1, 0) > 0 && (waiting.revents & POLLIN)) ReadConnection();
  keyReader_->Clear();
  decoder_.Clear();
  decodedKeys_.clear();
}

uint32_t DoorBackend::RandomSeed() { return TimeOfDaySeed(); }

// Made on first use, so that a run in the local terminal never builds it.
DoorBackend& TheDoorBackend() {
  static DoorBackend backend;
  return backend;
}
bool started = false;
void (*signalEndHook)() = nullptr;

void LeaveBySignal() {
  TheDoorBackend().GiveBack();
  if (signalEndHook) signalEndHook();
}

}  // namespace

bool CheckDoorConnection(const DoorSettings& settings, std::string& error) {
  if (settings.connection == DropConnection::Socket) {
    if (IsOpenSocket(settings.socketHandle)) return true;
    error = "the drop file's socket handle " + std::to_string(settings.socketHandle) + " is not an open socket";
    return false;
  }
  if (IsOpen(STDIN_FILENO) && IsOpen(STDOUT_FILENO)) return true;
  error = "standard input and output must be open for the caller";
  return false;
}

void SetDoorSessionRules(const DoorSessionRules& sessionRules) { rules = sessionRules; }

bool StartDoorConsole(const DoorSettings& settings, std::string& error) {
  if (started) return true;
  if (!TheDoorBackend().Open(settings, error)) return false;
  started = true;
  ResetConsole();
  SetConsoleBackend(&TheDoorBackend());
  return true;
}

void StartDoorEnding() {
  if (started) TheDoorBackend().StartEnding();
}

void SetDoorSignalEndHook(void (*hook)()) { signalEndHook = hook; }

void StopDoorConsole() {
  if (!started) return;
  TheDoorBackend().Close();
  if (CurrentConsoleBackend() == &TheDoorBackend()) SetConsoleBackend(nullptr);
  started = false;
}
