// The console backend on the Windows console. The screen goes out with
// WriteConsoleOutputW (only the rows that changed), the cursor through
// SetConsoleCursorPosition and SetConsoleCursorInfo; keys come as console
// input events and are turned into PC key bytes by KeyEventDecoder. The one
// place the program waits watches the console's input and the control
// handler's event together.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "windows/keys.h"

class WindowsBackend : public ConsoleBackend {
 public:
  bool Open(bool vgaColours);
  void Close();

  void Present() override;
  void ReadKeyBytes(std::deque<uint8_t>& keys) override;
  void Sleep(unsigned milliseconds) override;
  void Bell() override;
  void DropPendingInput() override;
  uint32_t RandomSeed() override;

 private:
  struct WindowSize {
    SMALL_RECT window{};
    COORD buffer{};
    bool operator==(const WindowSize& other) const;
  };

  void SizeTo80x25();
  WindowSize ReadWindowSize() const;
  bool LargeEnough() const;
  void ApplyResize();
  void ShowSizeNotice();
  void WaitUntilLargeEnough();
  void Update();
  void Draw();
  void PlaceCursor();
  void Pump(int timeoutMs);
  void ReadInput();
  void TakeControlNotes();
  [[noreturn]] void EndByClose();
  void RepaintOnUserBuffer();

  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE userBuffer_ = INVALID_HANDLE_VALUE;  // standard output's buffer, the user's
  HANDLE screen_ = INVALID_HANDLE_VALUE;      // the program's own, active while it runs
  DWORD userInputMode_ = 0;
  CONSOLE_CURSOR_INFO userCursor_{25, TRUE};
  COLORREF userColours_[16]{};
  bool coloursSet_ = false;

  KeyEventDecoder decoder_;
  std::string decodedKeys_;  // PC key bytes read but not yet handed over
  WindowSize size_;          // as last taken in
  bool resizePending_ = false;
  uint8_t shown_[ScreenBytes]{};  // the screen as last presented
  bool redrawAll_ = true;
  COORD cursorShown_{-1, -1};
  CONSOLE_CURSOR_INFO cursorInfoShown_{0, FALSE};
};
