// Program entry: take the terminal, run the menu until Exit, give it back.
#include "console/console.h"
#include "console/terminal.h"
#include "forms/appfile.h"
#include "menu/menu.h"

int main() {
  if (!StartTerminalConsole()) return 1;
  RunMainMenu();
  // The exit sequence has done both already; they only make the end certain.
  CloseApplicationFile();
  GotoXY(1, 25);
  StopTerminalConsole();
  return 0;
}
