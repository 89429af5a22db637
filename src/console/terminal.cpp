// Stand-in until the ncurses backend lands.
#include "console/terminal.h"

#include <cstdio>

bool StartTerminalConsole() {
  std::fprintf(stderr, "yoxapp: no terminal backend yet\n");
  return false;
}
void StopTerminalConsole() {}
void SetHangupHook(void (*)()) {}
