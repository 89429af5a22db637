// The door backend. Every wait is one ppoll on the connection with SIGHUP
// and SIGTERM let in only there: the handler just records the signal, and
// the wait then ends the session in ordinary code (ended fields to the disk,
// the caller's terminal reset, death by that signal). A connection that
// reads EOF or fails on read or write is a lost carrier and ends the same
// way, as SIGHUP. Output goes out without blocking outside ppoll, so a
// caller who stops reading never keeps a signal from ending the session.
#include "console/door.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include "console/backend.h"
#include "console/console.h"
#include "console/doorkeys.h"
#include "console/doorsession.h"
#include "console/keydecoder.h"
#include "console/sessionlog.h"
#include "console/telnet.h"
#include "console/terminal.h"

namespace {

// How long an Esc may wait for the rest of its sequence. Longer than on a
// local terminal: over a network a sequence can arrive in two packets.
constexpr int EscapeTimeoutMs = 100;
// At the end, how long the reset bytes may wait for a caller who is not
// reading any more.
constexpr int FinalWriteLimitMs = 250;

constexpr int EndingSignals[] = {SIGTERM, SIGHUP};
constexpr int IgnoredSignals[] = {SIGINT, SIGQUIT, SIGTSTP, SIGPIPE};
constexpr int CrashSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// ---------------------------------------------------------------------------
// Signal state: the handlers touch only these, with async-signal-safe calls.

volatile sig_atomic_t endingSignal = 0;

struct SavedModes {
  int descriptor = -1;  // -1: nothing to restore
  termios modes{};
};
SavedModes savedModes[2];  // standard input and output when they are terminals

struct SavedAction {
  int signal;
  struct sigaction action;
};
SavedAction savedActions[std::size(EndingSignals) + std::size(IgnoredSignals) + std::size(CrashSignals)];
size_t savedActionCount = 0;
sigset_t maskBefore;

void RestoreTerminalModes() {
  for (SavedModes& saved : savedModes) {
    if (saved.descriptor >= 0) tcsetattr(saved.descriptor, TCSANOW, &saved.modes);
    saved.descriptor = -1;
  }
}

void OnEndingSignal(int sig) { endingSignal = sig; }

void OnCrashSignal(int sig) {
  RestoreTerminalModes();
  signal(sig, SIG_DFL);
  raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  SavedAction& saved = savedActions[savedActionCount++];
  saved.signal = sig;
  sigaction(sig, &action, &saved.action);
}

// Blocks the ending signals for good and returns the mask the waits use,
// which lets them in.
sigset_t InstallSignalHandlers() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int sig : EndingSignals) sigaddset(&ending, sig);
  sigprocmask(SIG_BLOCK, &ending, &maskBefore);
  sigset_t waitMask = maskBefore;
  for (int sig : EndingSignals) sigdelset(&waitMask, sig);

  savedActionCount = 0;
  endingSignal = 0;
  for (int sig : EndingSignals) Install(sig, OnEndingSignal, 0);
  for (int sig : IgnoredSignals) Install(sig, SIG_IGN, 0);
  for (int sig : CrashSignals) Install(sig, OnCrashSignal, SA_RESETHAND);
  return waitMask;
}

void RemoveSignalHandlers() {
  for (size_t i = savedActionCount; i-- > 0;) sigaction(savedActions[i].signal, &savedActions[i].action, nullptr);
  savedActionCount = 0;
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
}

[[noreturn]] void DieBySignal(int sig) {
  signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// ---------------------------------------------------------------------------
// Small facts.

long long NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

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

 private:
  int Wait(pollfd* watched, nfds_t count, int timeoutMs);
  void Pump(int timeoutMs);
  void ReadConnection();
  bool HasPartial() const { return keyReader_->HasPartial() || decoder_.HasPartial(); }
  void TakeDecodedKeys(bool expire);
  void Send(std::string_view bytes);
  void RestoreConnection();
  [[noreturn]] void EndSession(int sig);

  int input_ = STDIN_FILENO;
  int output_ = STDOUT_FILENO;
  bool socket_ = false;
  int outputFlags_ = -1;  // the output's file flags before the session, -1 if unchanged
  sigset_t waitMask_{};
  bool ending_ = false;   // the session is ending: output failures are no longer news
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
  keyReader_.emplace(settings.charset == DoorCharset::Cp437);
  telnet_ = TelnetFilter{};
  decoder_.Clear();
  decodedKeys_.clear();
  ending_ = false;

  waitMask_ = InstallSignalHandlers();
  if (!socket_) {
    SetRawMode(input_, savedModes[0]);
    if (!SameFile(input_, output_)) SetRawMode(output_, savedModes[1]);
    // A socket is written with MSG_DONTWAIT; anything else must not block.
    outputFlags_ = fcntl(output_, F_GETFL);
    if (outputFlags_ >= 0) fcntl(output_, F_SETFL, outputFlags_ | O_NONBLOCK);
  }
  Send(DeviceAttributesQuery);
  return true;
}

void DoorBackend::RestoreConnection() {
  RestoreTerminalModes();
  if (outputFlags_ >= 0) fcntl(output_, F_SETFL, outputFlags_);
  outputFlags_ = -1;
}

// The last frame puts the cursor where the program left it, shown, as the
// reset leaves it.
void DoorBackend::Close() {
  Send(screen_->Frame(ScreenBuffer, WhereX(), WhereY(), true));
  ending_ = true;
  Send(screen_->Finish());
  RestoreConnection();
  RemoveSignalHandlers();
}

// The caller is gone or a signal asked the program to end: the file module
// completes what was ended, the caller's terminal gets its reset if it still
// listens, and the program ends by the signal.
void DoorBackend::EndSession(int sig) {
  if (sig == SIGHUP) LogCarrierLostNow();
  RunHangupHook();
  if (!ending_) {
    ending_ = true;
    Send(screen_->Finish());
  }
  RestoreConnection();
  DieBySignal(sig);
}

// ppoll with the ending signals let in; a signal that came ends the session.
int DoorBackend::Wait(pollfd* watched, nfds_t count, int timeoutMs) {
  const timespec limit{timeoutMs / 1000, static_cast<long>(timeoutMs % 1000) * 1000000L};
  const int ready = ppoll(watched, count, timeoutMs < 0 ? nullptr : &limit, &waitMask_);
  if (endingSignal != 0 && !ending_) EndSession(endingSignal);
  return ready;
}

void DoorBackend::Send(std::string_view bytes) {
  std::string escaped;
  if (socket_) {
    escaped = TelnetFilter::EscapeOutput(bytes);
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
      pollfd room{output_, POLLOUT, 0};
      if (Wait(&room, 1, ending_ ? FinalWriteLimitMs : -1) > 0) continue;
      if (ending_) return;
      continue;
    }
    if (ending_) return;
    EndSession(SIGHUP);  // EPIPE, EIO, ECONNRESET: the caller is gone
  }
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
  if (HasPartial()) escapeDeadline_ = NowMs() + EscapeTimeoutMs;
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
    const long long left = escapeDeadline_ - NowMs();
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
  if (HasPartial() && NowMs() >= escapeDeadline_) TakeDecodedKeys(true);
}

// The session's clock limits each wait and keeps the warning bar; keys that
// answer the idle bar are dropped.
void DoorBackend::ReadKeyBytes(std::deque<uint8_t>& keys) {
  while (decodedKeys_.empty()) {
    const int limit = PrepareSessionWait();
    Present();
    Pump(limit);
    if (!decodedKeys_.empty() && NoteSessionKeys()) decodedKeys_.clear();
  }
  for (char key : decodedKeys_) keys.push_back(static_cast<uint8_t>(key));
  decodedKeys_.clear();
}

void DoorBackend::Sleep(unsigned milliseconds) {
  const long long deadline = NowMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - NowMs()) {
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

// Hours, minutes, seconds and hundredths of the time of day.
uint32_t DoorBackend::RandomSeed() {
  timeval now{};
  gettimeofday(&now, nullptr);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  return static_cast<uint32_t>(local.tm_hour) << 24 | static_cast<uint32_t>(local.tm_min) << 16 |
         static_cast<uint32_t>(local.tm_sec) << 8 | static_cast<uint32_t>(now.tv_usec / 10000);
}

DoorBackend doorBackend;
bool started = false;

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

int OpenCallerFolder(const std::string& outDirectory, std::string_view alias, std::string& error, bool& badOut) {
  badOut = false;
  const int base = open(outDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    error = outDirectory + ": " + std::strerror(errno);
    badOut = true;
    return -1;
  }
  const std::string name = SafeFolderName(alias);
  int folder = -1;
  if (mkdirat(base, name.c_str(), 0777) == 0 || errno == EEXIST) {
    folder = openat(base, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (folder < 0) {
    const bool link = errno == ELOOP || errno == ENOTDIR;
    error = outDirectory + "/" + name + ": " + (link ? "not a folder of its own (a link or a file): refused" : std::strerror(errno));
  }
  close(base);
  return folder;
}

bool StartDoorConsole(const DoorSettings& settings, std::string& error) {
  if (started) return true;
  if (!doorBackend.Open(settings, error)) return false;
  started = true;
  ResetConsole();
  SetConsoleBackend(&doorBackend);
  return true;
}

void StopDoorConsole() {
  if (!started) return;
  doorBackend.Close();
  if (CurrentConsoleBackend() == &doorBackend) SetConsoleBackend(nullptr);
  started = false;
}
