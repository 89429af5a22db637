// What the tests of the Windows console share: the console they run in,
// opened by name (the test program's standard output is a file, so that
// its report stays readable), and console input written as if typed.
#pragma once

#include <windows.h>

namespace test_console {

// Makes the console standard input and output, as they are for the program.
bool UseTheConsole();
// The screen buffer shown while it lives.
class ActiveBuffer {
 public:
  ActiveBuffer();
  ~ActiveBuffer();
  ActiveBuffer(const ActiveBuffer&) = delete;
  ActiveBuffer& operator=(const ActiveBuffer&) = delete;
  HANDLE Handle() const { return handle_; }

 private:
  HANDLE handle_;
};
// Puts a key press into the console's input, as if typed.
void Type(WORD virtualKey, WORD scan, wchar_t character, DWORD state = 0);
// The attribute of a cell of the active buffer (0-based).
WORD AttributeAt(int column, int row);

// The child the closed-window test starts in a scratch folder: it runs the
// console, has lines held in memory after a failed write, and is then
// closed while it waits for a key.
constexpr const char* ClosedWindowChildOption = "--closed-window-child";
int ClosedWindowChild();

}  // namespace test_console
