#include "terminal/terminal_backend.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <limits>

#include "console/clock.h"
#include "console/cp437.h"
#include "console/signals.h"
#include "terminal/restore.h"
#include "terminal/termfacts.h"
#include "terminal/terminal.h"

namespace {

// How long an Esc may wait for the rest of a sequence before it counts as
// the Esc key. Terminals send a sequence in one burst, people type slower.
constexpr int EscapeTimeoutMs = 25;
// Once more than the Esc has come (ESC [, ESC ], half a character), the rest
// is on its way, though over a slow link it may lag well behind; after this
// long without it the sequence is dropped, never typed.
constexpr int SequenceTimeoutMs = 1000;

}  // namespace

bool TerminalBackend::Open() {
  // The size comes from the terminal itself, not from LINES/COLUMNS or terminfo.
  use_env(FALSE);
  use_tioctl(TRUE);
  bool directColour = false;
  {
    DirectColourEntry entry(ChosenTerminalPalette() == TerminalPalette::Vga);
    screen_ = newterm(nullptr, stdout, stdin);
    directColour = entry.InUse();
  }
  if (screen_ == nullptr) return false;
  set_term(screen_);
  if (TerminfoString("cup") == nullptr) {  // no cursor addressing: no screen to draw on
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    return false;
  }
  cursorStyles_ = FindCursorStyleSequences();
  BuildRestoreBytes();
  restoreState.active = 1;
  SetRawModes();
  palette_.Prepare(ChosenTerminalPalette() == TerminalPalette::Vga, directColour);
  redrawAll_ = true;
  cursorLook_ = -1;
  return true;
}

// No line editing, echo, signals from keys, flow control or CR/LF mapping:
// every key arrives as its bytes.
void TerminalBackend::SetRawModes() {
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  typeahead(-1);  // draw in full even while keys are waiting
  termios modes{};
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag &= ~(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
    modes.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
    modes.c_cc[VMIN] = 1;
    modes.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  def_prog_mode();
}

// What a signal handler writes to give the terminal back: attributes off,
// cursor style and visibility as they were, the normal screen back (or the
// cursor to the bottom line where there is no second screen).
void TerminalBackend::BuildRestoreBytes() {
  std::string bytes;
  if (const char* reset = TerminfoString("sgr0")) bytes += reset;
  bytes += cursorStyles_.reset;
  if (const char* normal = TerminfoString("cnorm")) bytes += normal;
  if (const char* leave = TerminfoString("rmcup")) {
    bytes += leave;
  } else if (const char* move = TerminfoString("cup")) {
    bytes += tiparm(move, LINES - 1, 0);
    bytes += "\r\n";
  }
  restoreState.length = std::min(bytes.size(), sizeof restoreState.bytes);
  std::memcpy(restoreState.bytes, bytes.data(), restoreState.length);
}

void TerminalBackend::Close() {
  if (!cursorStyles_.reset.empty() && cursorLook_ >= 0) {
    WriteAll(STDOUT_FILENO, cursorStyles_.reset.data(), cursorStyles_.reset.size());
  }
  endwin();
  restoreState.active = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &restoreState.original);
  RepaintOnPrimaryScreen();
  PutBackDescriptorFlags();
  delscreen(screen_);
  screen_ = nullptr;
}

// The alternate screen is gone with endwin: the last screen is written again
// onto the normal one, row by row like any program's output, and the cursor
// put where the program left it, so the shell prompt comes there.
void TerminalBackend::RepaintOnPrimaryScreen() {
  std::string out;
  for (int row = 1; row <= ScreenRows; ++row) {
    out += "\x1b[0m\r\x1b[K";  // a clean line, whatever the terminal held there
    int lastAttribute = -1;
    for (int column = 1; column <= ScreenColumns; ++column) {
      const uint8_t* cell = ScreenBuffer + CellOffset(column, row);
      if (cell[1] != lastAttribute) {
        out += palette_.SgrOf(cell[1]);
        lastAttribute = cell[1];
      }
      out += Cp437ToUtf8(cell[0]);
    }
    out += "\x1b[0m";
    if (row < ScreenRows) out += "\r\n";
  }
  out += "\r";
  if (WhereY() < ScreenRows) out += "\x1b[" + std::to_string(ScreenRows - WhereY()) + "A";
  if (WhereX() > 1) out += "\x1b[" + std::to_string(WhereX() - 1) + "C";
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

void TerminalBackend::DrawCell(int index) {
  const uint8_t character = ScreenBuffer[index * 2];
  const uint8_t attribute = ScreenBuffer[index * 2 + 1];
  const CellLook look = palette_.LookOf(attribute);
  wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(character)), 0};
  cchar_t cell;
  setcchar(&cell, text, look.attributes, look.pair, nullptr);
  mvadd_wchnstr(index / ScreenColumns, index % ScreenColumns, &cell, 1);
}

// Hands ncurses the cells that changed since the last present (all of them
// after a resize or the size notice); ncurses then sends only what differs.
void TerminalBackend::Draw() {
  if (redrawAll_) {
    erase();
    clearok(curscr, TRUE);
  }
  for (int index = 0; index < ScreenColumns * ScreenRows; ++index) {
    const bool changed = std::memcmp(ScreenBuffer + index * 2, shown_ + index * 2, 2) != 0;
    if (changed || redrawAll_) DrawCell(index);
  }
  std::memcpy(shown_, ScreenBuffer, ScreenBytes);
  redrawAll_ = false;
}

void TerminalBackend::SetCursorLook(CursorLook look) {
  if (static_cast<int>(look) == cursorLook_) return;
  cursorLook_ = static_cast<int>(look);
  if (look == CursorLook::Hidden) {
    curs_set(0);
    return;
  }
  const std::string& style = look == CursorLook::Block ? cursorStyles_.block : cursorStyles_.underline;
  if (style.empty()) {
    // No style sequence: "very visible" is the block where the terminal has one.
    if (look == CursorLook::Block && curs_set(2) != ERR) return;
    curs_set(1);
    return;
  }
  curs_set(1);
  WriteAll(STDOUT_FILENO, style.data(), style.size());
}

void TerminalBackend::PlaceCursor() { move(WhereY() - 1, WhereX() - 1); }

// Sends the screen, the cursor position and the cursor's look.
void TerminalBackend::Update() {
  KeepDescriptorsBlocking();
  Draw();
  PlaceCursor();
  refresh();
  SetCursorLook(CursorLookOf(CursorStart, CursorEnd));
}

void TerminalBackend::Present() {
  if (resizePending) ApplyResize();
  WaitUntilLargeEnough();
  Update();
}

// Keys that come while the terminal is too small are dropped: the size
// notice hides the screen they would act on (an Enter would end a field the
// applicant cannot see).
void TerminalBackend::TakeDecodedKeys(bool expire) {
  std::string keys;
  if (expire) {
    decoder_.Expire(keys);
  } else {
    decoder_.TakeKeys(keys);
  }
  if (LargeEnough()) decodedKeys_ += keys;
  if (decoder_.HasPartial()) {
    escapeDeadline_ = MonotonicMs() + (decoder_.WaitsBriefly() ? EscapeTimeoutMs : SequenceTimeoutMs);
  }
}

void TerminalBackend::ReadTerminal() {
  char bytes[256];
  const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
  if (count > 0) {
    if (MonotonicMs() > escapeDeadline_ + SequenceTimeoutMs) decoder_.ForgetEsc();
    decoder_.Feed(std::string_view(bytes, static_cast<size_t>(count)));
    TakeDecodedKeys(false);
  } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
    EndProgramBySignal(SIGHUP, StopTerminalConsole);  // the terminal is gone
  }
}

// The one place the program waits: the signals that end it or continue it
// are let in only here, and acted on as soon as the wait returns.
int TerminalBackend::WaitForEvents(pollfd* watched, nfds_t count, int timeoutMs) {
  TakeSignalNotes();
  const int ready = WaitLettingSignalsIn(watched, count, timeoutMs);
  TakeSignalNotes();
  return ready;
}

void TerminalBackend::TakeSignalNotes() {
  if (const int sig = PendingEndingSignal()) EndProgramBySignal(sig, StopTerminalConsole);
  if (continuePending) Resume();
}

// Back from a stop: the shell has had the terminal and set its own modes,
// and may have written over the screen. endwin makes the next refresh set
// the program's modes, the alternate screen and the cursor's visibility
// again; the cursor style is sent again, and the pending resize makes the
// next present repaint every cell (at whatever size the terminal now has).
void TerminalBackend::Resume() {
  continuePending = 0;
  KeepDescriptorsBlocking();
  endwin();
  cursorLook_ = -1;
  resizePending = 1;
}

// Waits up to timeoutMs (-1: without limit) for keys or a resize and takes
// in what came. A held Esc or unfinished sequence shortens the wait to its
// timeout.
void TerminalBackend::Pump(int timeoutMs) {
  int wait = timeoutMs;
  if (decoder_.HasPartial()) {
    const long long left = escapeDeadline_ - MonotonicMs();
    if (left <= 0) {
      TakeDecodedKeys(true);
      return;
    }
    wait = wait < 0 ? static_cast<int>(left) : std::min(wait, static_cast<int>(left));
  }
  pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
  if (WaitForEvents(watched, 2, wait) > 0) {
    if (watched[1].revents & POLLIN) {
      char drained[64];
      while (read(wakePipe[0], drained, sizeof drained) > 0) {
      }
    }
    // A resize is taken in before the keys that came with it, so that keys
    // typed after it are not judged by the old size.
    if ((watched[0].revents & (POLLIN | POLLHUP | POLLERR)) && !resizePending) ReadTerminal();
  }
  if (decoder_.HasPartial() && MonotonicMs() >= escapeDeadline_) TakeDecodedKeys(true);
}

void TerminalBackend::ReadKeyBytes(std::deque<uint8_t>& keys) {
  while (decodedKeys_.empty()) {
    Pump(-1);
    if (resizePending) Present();
  }
  for (char key : decodedKeys_) keys.push_back(static_cast<uint8_t>(key));
  decodedKeys_.clear();
}

void TerminalBackend::Sleep(unsigned milliseconds) {
  const long long deadline = MonotonicMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - MonotonicMs()) {
    Pump(static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max())));
    if (resizePending) {  // redrawn at once; a notice if too small, and the next present waits
      ApplyResize();
      if (LargeEnough()) {
        Update();
      } else {
        ShowSizeNotice();
      }
    }
  }
}

// What was written before the bell shows before it rings.
void TerminalBackend::Bell() {
  Present();
  beep();
}

void TerminalBackend::DropPendingInput() {
  tcflush(STDIN_FILENO, TCIFLUSH);
  decoder_.Clear();
  decodedKeys_.clear();
}

uint32_t TerminalBackend::RandomSeed() { return TimeOfDaySeed(); }
