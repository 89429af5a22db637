// The console backend on the user's real terminal. ncursesw draws the 80x25
// screen at the top left (it sends only what changed); keys are read as raw
// bytes from standard input and turned into PC key bytes by KeyDecoder, so
// the escape timeout and every terminal's sequences are under our control
// rather than keypad()'s.
#pragma once

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#include <curses.h>
#include <poll.h>

#include <cstdint>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "console/keydecoder.h"
#include "terminal/colours.h"
#include "terminal/cursor.h"

class TerminalBackend : public ConsoleBackend {
 public:
  bool Open();
  void Close();

  void Present() override;
  void ReadKeyBytes(std::deque<uint8_t>& keys) override;
  void Sleep(unsigned milliseconds) override;
  void Bell() override;
  void DropPendingInput() override;
  uint32_t RandomSeed() override;

 private:
  void SetRawModes();
  void BuildRestoreBytes();
  bool LargeEnough() const { return LINES >= ScreenRows && COLS >= ScreenColumns; }
  void ApplyResize();
  void ShowSizeNotice();
  void WaitUntilLargeEnough();
  void Update();
  void Draw();
  void DrawCell(int index);
  void PlaceCursor();
  void SetCursorLook(CursorLook look);
  void Pump(int timeoutMs);
  int WaitForEvents(pollfd* watched, nfds_t count, int timeoutMs);
  void TakeSignalNotes();
  void Resume();
  void ReadTerminal();
  void TakeDecodedKeys(bool expire);
  void RepaintOnPrimaryScreen();

  SCREEN* screen_ = nullptr;
  Palette palette_;
  CursorStyleSequences cursorStyles_;
  KeyDecoder decoder_;
  std::string decodedKeys_;  // PC key bytes read but not yet handed over
  long long escapeDeadline_ = 0;
  uint8_t shown_[ScreenBytes]{};  // the screen as last presented
  bool redrawAll_ = true;  // the terminal shows something else: send every cell
  int cursorLook_ = -1;  // CursorLook last applied, -1 for none yet
};
