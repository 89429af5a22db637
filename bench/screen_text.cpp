// Prints every stored screen as the terminal shows its glyphs: a line with the
// screen's name, then 25 rows of UTF-8 text. The terminal benchmark uses it
// to tell which backdrop stands behind the menu.
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/cp437.h"
#include "screen_list.h"
#include "screens/decode.h"

int main() {
  for (const NamedScreen& named : AllStoredScreens) {
    ShowScreen(*named.screen);  // the same clear-and-decode that the program uses
    std::printf("== %.*s\n", static_cast<int>(named.name.size()), named.name.data());
    for (int row = 1; row <= ScreenRows; ++row) {
      std::string line;
      for (int column = 1; column <= ScreenColumns; ++column) {
        line += Cp437ToUtf8(ScreenBuffer[CellOffset(column, row)]);
      }
      std::printf("%s\n", line.c_str());
    }
  }
  return 0;
}
