// What the console needs from whatever shows the screen and delivers keys.
// The terminal backend drives a real terminal; the headless one serves tests.
#pragma once

#include <cstdint>
#include <deque>

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Brings the display up to date with ScreenBuffer, the cursor position and
  // the cursor shape. Called whenever the program waits.
  virtual void Present() = 0;
  // Blocks until at least one PC key byte is available and appends the bytes.
  virtual void ReadKeyBytes(std::deque<uint8_t>& keys) = 0;
  virtual void Sleep(unsigned milliseconds) = 0;
  virtual void Bell() = 0;
  // Discards input that has arrived but was not yet handed over.
  virtual void DropPendingInput() = 0;
  // A seed for the random source; the terminal uses the time of day.
  virtual uint32_t RandomSeed() = 0;
};

// Installs the backend the console talks to (not owned). Null detaches it.
void SetConsoleBackend(ConsoleBackend* backend);
ConsoleBackend* CurrentConsoleBackend();

// Puts the console back into its start-up state: blank screen in attribute
// 7, cursor at 1,1 with the normal shape, no pending keys.
void ResetConsole();
