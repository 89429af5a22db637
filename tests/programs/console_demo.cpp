// A test program for the terminal console. Modes (first argument):
//   screen [terminal]
//                  draws the known test screen (below), in the terminal's
//                  own colours with "terminal", and obeys keys:
//                  q quit (cursor to 1,25), b/u/h cursor block/underline/
//                  hidden, r repaint every cell, g bell, d wait 50 ms, drop
//                  the keys typed so far and ring the bell; any other key is
//                  echoed at the cursor.
//   keys FILE      appends every PC key byte it receives to FILE; the hangup
//                  hook writes "hangup" to FILE.hook. Ended by a signal.
//   nothing        StartTerminalConsole only, to check its refusal.
//
// The test screen: rows 1-8 hold the glyphs 0-255, 32 to a row, in
// attribute 7; rows 10-17 the colour grid, row 10+b column 1+f the hex digit
// of f in foreground f on background b; row 19 "BLINK" in attribute 0x8E at
// column 1 and "LOUD" in 0xCF at column 7; row 25 "console demo" in 0x1F.
// The cursor stands at column 40, row 20 as a block.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "console/console.h"
#include "console/signals.h"
#include "terminal/terminal.h"

namespace {

int hookFd = -1;

void WriteHangupMark() {
  if (hookFd >= 0) {
    [[maybe_unused]] ssize_t ignored = write(hookFd, "hangup", 6);
    fsync(hookFd);
  }
}

void PutCell(int column, int row, uint8_t character, uint8_t attribute) {
  ScreenBuffer[CellOffset(column, row)] = character;
  ScreenBuffer[CellOffset(column, row) + 1] = attribute;
}

void PutText(int column, int row, const char* text, uint8_t attribute) {
  for (; *text; ++text) PutCell(column++, row, static_cast<uint8_t>(*text), attribute);
}

void DrawTestScreen() {
  TextAttr = 0x07;
  ClearScreen();
  for (int glyph = 0; glyph < 256; ++glyph) PutCell(1 + glyph % 32, 1 + glyph / 32, static_cast<uint8_t>(glyph), 0x07);
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      PutCell(1 + foreground, 10 + background, "0123456789ABCDEF"[foreground],
              static_cast<uint8_t>(background << 4 | foreground));
    }
  }
  PutText(1, 19, "BLINK", 0x8E);
  PutText(7, 19, "LOUD", 0xCF);
  PutText(1, 25, "console demo", 0x1F);
  GotoXY(40, 20);
  SetCursorShape(1, 8);
}

// Changes every cell, so that the next present sends the whole screen.
void ChangeEveryCell() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    ScreenBuffer[i] = static_cast<uint8_t>(ScreenBuffer[i] + 1);
    ScreenBuffer[i + 1] = static_cast<uint8_t>((ScreenBuffer[i + 1] + 0x11) & 0x7F);
  }
}

int RunScreen() {
  DrawTestScreen();
  for (;;) {
    const uint8_t key = GetKey();
    switch (key) {
      case 'q':
        GotoXY(1, 25);
        StopTerminalConsole();
        return 0;
      case 'b': SetCursorShape(1, 8); break;
      case 'u': SetCursorShape(7, 8); break;
      case 'h': SetCursorShape(9, 0); break;
      case 'r': ChangeEveryCell(); break;
      case 'g': WriteText('\a'); break;
      case 'd':
        Delay(50);
        DropPendingKeys();
        WriteText('\a');
        break;
      default: WriteText(static_cast<char>(key));
    }
  }
}

int RunKeys(const char* path) {
  const int out = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
  hookFd = open((std::string(path) + ".hook").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (out < 0 || hookFd < 0) return 2;
  SetHangupHook(WriteHangupMark);
  WriteLine("key echo");
  for (;;) {
    const uint8_t key = GetKey();
    [[maybe_unused]] ssize_t ignored = write(out, &key, 1);
    static const char hex[] = "0123456789ABCDEF";
    WriteText(hex[key >> 4]);
    WriteText(hex[key & 15]);
    WriteText(' ');
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "screen" && argc > 2 && std::strcmp(argv[2], "terminal") == 0) {
    SetTerminalPalette(TerminalPalette::Terminal);
  }
  if (!StartTerminalConsole()) return 1;
  if (mode == "screen") return RunScreen();
  if (mode == "keys" && argc > 2) return RunKeys(argv[2]);
  StopTerminalConsole();
  return 0;
}
