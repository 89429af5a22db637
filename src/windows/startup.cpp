// Taking the Windows console and giving it back. The program draws in a
// screen buffer of its own, sized 80x25, so the user's buffer keeps its
// size, its window and everything scrolled back in it; the colour table is
// the one thing the buffers share, and is put back at the end.
#include <windows.h>

#include <cstdio>
#include <string>

#include "console/console.h"
#include "windows/console_backend.h"
#include "windows/control.h"
#include "windows/output.h"
#include "windows/windows_console.h"

namespace {

const char* const NoConsoleMessage = "yoxapp: standard input and output must be a console\n";

// No line editing, echo or Ctrl+C processing (Ctrl+C is a key), no mouse and
// no quick edit (a click would hold the program up until the selection
// ends); size changes are reported.
constexpr DWORD ProgramInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;

WindowsBackend windowsBackend;
bool started = false;

}  // namespace

bool WindowsBackend::Open(bool vgaColours) {
  input_ = GetStdHandle(STD_INPUT_HANDLE);
  userBuffer_ = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD outputMode = 0;
  if (!GetConsoleMode(input_, &userInputMode_) || !GetConsoleMode(userBuffer_, &outputMode)) return false;
  screen_ = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen_ == INVALID_HANDLE_VALUE) return false;
  GetConsoleCursorInfo(userBuffer_, &userCursor_);
  coloursSet_ = false;
  if (vgaColours && ReadColourTable(userBuffer_, userColours_)) coloursSet_ = SetColourTable(screen_, VgaColourTable);
  SetConsoleMode(input_, ProgramInputMode);
  SetConsoleActiveScreenBuffer(screen_);
  SizeTo80x25();
  size_ = ReadWindowSize();
  resizePending_ = false;
  redrawAll_ = true;
  cursorShown_ = COORD{-1, -1};
  cursorInfoShown_ = CONSOLE_CURSOR_INFO{0, FALSE};
  decoder_.Clear();
  decodedKeys_.clear();
  return true;
}

// The buffer and window 80x25 where the console lets them be set (a classic
// console window does; Windows Terminal keeps its own size, and a smaller
// one gets the size notice). A window is never larger than its buffer, so
// a larger window shrinks first.
void WindowsBackend::SizeTo80x25() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen_, &info)) return;
  const SHORT width = info.srWindow.Right - info.srWindow.Left + 1;
  const SHORT height = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (width > ScreenColumns || height > ScreenRows) {
    const SMALL_RECT smaller{0, 0, static_cast<SHORT>(std::min<SHORT>(width, ScreenColumns) - 1),
                             static_cast<SHORT>(std::min<SHORT>(height, ScreenRows) - 1)};
    SetConsoleWindowInfo(screen_, TRUE, &smaller);
  }
  SetConsoleScreenBufferSize(screen_, COORD{ScreenColumns, ScreenRows});
  const SMALL_RECT whole{0, 0, ScreenColumns - 1, ScreenRows - 1};
  SetConsoleWindowInfo(screen_, TRUE, &whole);
}

void WindowsBackend::Close() {
  if (coloursSet_) SetColourTable(screen_, userColours_);
  SetConsoleActiveScreenBuffer(userBuffer_);
  CloseHandle(screen_);
  // The user's cursor as it was (wine hides it along with the program's).
  SetConsoleCursorInfo(userBuffer_, &userCursor_);
  screen_ = INVALID_HANDLE_VALUE;
  SetConsoleMode(input_, userInputMode_);
  RepaintOnUserBuffer();
}

// The program's buffer is gone: the last screen is written onto the user's
// buffer below what it held, like any program's output, and the cursor put
// where the program left it, so the prompt comes there.
void WindowsBackend::RepaintOnUserBuffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(userBuffer_, &info)) return;
  // Room for the screen's rows: line ends, scrolling the buffer where needed.
  std::wstring room = info.dwCursorPosition.X > 0 ? L"\r\n" : L"\r";
  room.append(ScreenRows - 1, L'\n');
  DWORD written = 0;
  WriteConsoleW(userBuffer_, room.c_str(), static_cast<DWORD>(room.size()), &written, nullptr);
  if (!GetConsoleScreenBufferInfo(userBuffer_, &info)) return;
  const SHORT bottom = info.dwCursorPosition.Y;
  const SHORT top = static_cast<SHORT>(std::max(bottom - (ScreenRows - 1), 0));
  const int firstRow = ScreenRows - (bottom - top);  // the rows that fit, the last of them
  CHAR_INFO cells[ScreenColumns * ScreenRows];
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) cells[i] = ConsoleCellOf(ScreenBuffer[i * 2], ScreenBuffer[i * 2 + 1]);
  SMALL_RECT region{0, top, static_cast<SHORT>(std::min<SHORT>(info.dwSize.X, ScreenColumns) - 1), bottom};
  WriteConsoleOutputW(userBuffer_, cells, COORD{ScreenColumns, ScreenRows}, COORD{0, static_cast<SHORT>(firstRow - 1)},
                      &region);
  const SHORT cursorRow = static_cast<SHORT>(top + WhereY() - firstRow);
  SetConsoleCursorPosition(userBuffer_, COORD{static_cast<SHORT>(WhereX() - 1), std::max(cursorRow, top)});
}

bool StartWindowsConsole(bool vgaColours) {
  if (started) return true;
  if (!windowsBackend.Open(vgaColours)) {
    std::fputs(NoConsoleMessage, stderr);
    return false;
  }
  InstallControlHandler();
  started = true;
  ResetConsole();
  SetConsoleBackend(&windowsBackend);
  return true;
}

void StopWindowsConsole() {
  if (!started) return;
  if (CurrentConsoleBackend() == &windowsBackend) SetConsoleBackend(nullptr);
  RemoveControlHandler();
  windowsBackend.Close();
  started = false;
}
