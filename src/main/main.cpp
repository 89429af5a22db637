// Program entry: take the terminal, run the menu until Exit, give it back.
#include "console/console.h"
#include "console/terminal.h"

int main() {
  if (!StartTerminalConsole()) return 1;
  StopTerminalConsole();
  return 0;
}
