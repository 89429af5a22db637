#include "windows/console_backend.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/clock.h"
#include "console/hangup.h"
#include "windows/control.h"
#include "windows/cursor.h"
#include "windows/output.h"
#include "windows/windows_console.h"

namespace {

// How often a wait looks at the window's size: a classic console window
// made smaller than its buffer sends no event.
constexpr int SizeCheckMs = 250;
constexpr DWORD InputBatch = 64;

const char* const SizeNoticeKeys = "Keys are ignored until then.";

}  // namespace

bool WindowsBackend::WindowSize::operator==(const WindowSize& other) const {
  return window.Left == other.window.Left && window.Top == other.window.Top &&
         window.Right == other.window.Right && window.Bottom == other.window.Bottom &&
         buffer.X == other.buffer.X && buffer.Y == other.buffer.Y;
}

WindowsBackend::WindowSize WindowsBackend::ReadWindowSize() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  WindowSize size;
  if (GetConsoleScreenBufferInfo(screen_, &info)) {
    size.window = info.srWindow;
    size.buffer = info.dwSize;
  }
  return size;
}

bool WindowsBackend::LargeEnough() const {
  return size_.window.Right - size_.window.Left + 1 >= ScreenColumns &&
         size_.window.Bottom - size_.window.Top + 1 >= ScreenRows && size_.buffer.X >= ScreenColumns &&
         size_.buffer.Y >= ScreenRows;
}

// The screen is drawn at the buffer's top left: a window scrolled away
// from there is brought back, and every cell is drawn again (a console that
// rewraps its buffer on a resize has moved them).
void WindowsBackend::ApplyResize() {
  resizePending_ = false;
  size_ = ReadWindowSize();
  if (LargeEnough() && (size_.window.Left != 0 || size_.window.Top != 0)) {
    const SMALL_RECT home{0, 0, static_cast<SHORT>(size_.window.Right - size_.window.Left),
                          static_cast<SHORT>(size_.window.Bottom - size_.window.Top)};
    SetConsoleWindowInfo(screen_, TRUE, &home);
    size_ = ReadWindowSize();
  }
  redrawAll_ = true;
}

void WindowsBackend::ShowSizeNotice() {
  const int columns = size_.window.Right - size_.window.Left + 1;
  const int rows = size_.window.Bottom - size_.window.Top + 1;
  const std::string notice = "Please make the window at least 80x25 (it is " + std::to_string(columns) + "x" +
                             std::to_string(rows) + ").";
  const DWORD cells = static_cast<DWORD>(std::max<int>(size_.buffer.X, 0) * std::max<int>(size_.buffer.Y, 0));
  DWORD done = 0;
  FillConsoleOutputCharacterW(screen_, L' ', cells, COORD{0, 0}, &done);
  FillConsoleOutputAttribute(screen_, 0x07, cells, COORD{0, 0}, &done);
  const COORD origin{size_.window.Left, size_.window.Top};
  WriteConsoleOutputCharacterA(screen_, notice.c_str(), static_cast<DWORD>(notice.size()), origin, &done);
  if (rows > 1) {
    WriteConsoleOutputCharacterA(screen_, SizeNoticeKeys, static_cast<DWORD>(std::strlen(SizeNoticeKeys)),
                                 COORD{origin.X, static_cast<SHORT>(origin.Y + 1)}, &done);
  }
  const CONSOLE_CURSOR_INFO hidden{25, FALSE};
  SetConsoleCursorInfo(screen_, &hidden);
  cursorInfoShown_ = hidden;
  redrawAll_ = true;
}

// The program stands still until the window is large enough; keys typed
// meanwhile are dropped (ReadInput), as the screen they would act on cannot
// be seen.
void WindowsBackend::WaitUntilLargeEnough() {
  while (!LargeEnough()) {
    ShowSizeNotice();
    while (!resizePending_) Pump(SizeCheckMs);
    ApplyResize();
  }
}

// Writes the rows that changed since the last present (all of them after a
// resize or the size notice), as one block.
void WindowsBackend::Draw() {
  int first = 0, last = 0;
  for (int row = 1; row <= ScreenRows; ++row) {
    const int at = CellOffset(1, row);
    if (!redrawAll_ && std::memcmp(ScreenBuffer + at, shown_ + at, ScreenColumns * 2) == 0) continue;
    if (first == 0) first = row;
    last = row;
  }
  if (first != 0 && WriteScreenRows(screen_, ScreenBuffer, first, last)) {
    std::memcpy(shown_, ScreenBuffer, ScreenBytes);
    redrawAll_ = false;
  }
}

void WindowsBackend::PlaceCursor() {
  const COORD position{static_cast<SHORT>(WhereX() - 1), static_cast<SHORT>(WhereY() - 1)};
  if (position.X != cursorShown_.X || position.Y != cursorShown_.Y) {
    SetConsoleCursorPosition(screen_, position);
    cursorShown_ = position;
  }
  const CONSOLE_CURSOR_INFO info = CursorInfoOf(CursorStart, CursorEnd);
  if (info.dwSize != cursorInfoShown_.dwSize || info.bVisible != cursorInfoShown_.bVisible) {
    SetConsoleCursorInfo(screen_, &info);
    cursorInfoShown_ = info;
  }
}

void WindowsBackend::Update() {
  Draw();
  PlaceCursor();
}

void WindowsBackend::Present() {
  if (resizePending_) ApplyResize();
  WaitUntilLargeEnough();
  Update();
}

// Takes in every input event waiting: keys into PC bytes (dropped while the
// window is too small), size changes noted.
void WindowsBackend::ReadInput() {
  INPUT_RECORD records[InputBatch];
  DWORD count = 0;
  // Either call failing means the console is gone.
  if (!GetNumberOfConsoleInputEvents(input_, &count)) EndByClose();
  if (count == 0) return;
  if (!ReadConsoleInputW(input_, records, InputBatch, &count)) EndByClose();
  std::string keys;
  for (DWORD i = 0; i < count; ++i) {
    if (records[i].EventType == KEY_EVENT) decoder_.Take(records[i].Event.KeyEvent, keys);
    if (records[i].EventType == WINDOW_BUFFER_SIZE_EVENT) resizePending_ = true;
  }
  if (LargeEnough()) decodedKeys_ += keys;
}

void WindowsBackend::TakeControlNotes() {
  if (EndingRequested()) EndByClose();
  const int breaks = TakeControlBreaks();
  if (LargeEnough()) decodedKeys_.append(static_cast<size_t>(breaks), '\x03');
}

// The window is being closed, or the session ends: the kept lines are
// written, the console given back, and the program ends before the
// control handler lets Windows end it.
void WindowsBackend::EndByClose() {
  static bool ending = false;  // a second ending while the hook runs skips it
  if (!ending) {
    ending = true;
    RunHangupHook();
  }
  StopWindowsConsole();
  ExitProcess(ClosedExitStatus);
}

// The one place the program waits: up to timeoutMs for input or a control
// event, then what came is taken in and the window's size looked at.
void WindowsBackend::Pump(int timeoutMs) {
  TakeControlNotes();
  HANDLE watched[2] = {input_, ControlWakeEvent()};
  const DWORD ready = WaitForMultipleObjects(2, watched, FALSE, static_cast<DWORD>(std::max(timeoutMs, 0)));
  if (ready == WAIT_OBJECT_0) ReadInput();
  if (ready == WAIT_FAILED) EndByClose();
  TakeControlNotes();
  if (!(ReadWindowSize() == size_)) resizePending_ = true;
}

void WindowsBackend::ReadKeyBytes(std::deque<uint8_t>& keys) {
  while (decodedKeys_.empty()) {
    Pump(SizeCheckMs);
    if (resizePending_) Present();
  }
  for (char key : decodedKeys_) keys.push_back(static_cast<uint8_t>(key));
  decodedKeys_.clear();
}

void WindowsBackend::Sleep(unsigned milliseconds) {
  const long long deadline = MonotonicMs() + milliseconds;
  for (long long left = milliseconds; left > 0; left = deadline - MonotonicMs()) {
    Pump(static_cast<int>(std::min<long long>(left, SizeCheckMs)));
    if (resizePending_) {  // redrawn at once; a notice if too small, and the next present waits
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
void WindowsBackend::Bell() {
  Present();
  DWORD written = 0;
  WriteConsoleW(screen_, L"\a", 1, &written, nullptr);
}

void WindowsBackend::DropPendingInput() {
  FlushConsoleInputBuffer(input_);
  decoder_.Clear();
  decodedKeys_.clear();
  TakeControlBreaks();
}

uint32_t WindowsBackend::RandomSeed() { return TimeOfDaySeed(); }
