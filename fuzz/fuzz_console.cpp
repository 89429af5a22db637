// The console's text output on arbitrary text at arbitrary positions: a
// random sequence of GotoXY (in and out of range), colour changes, clears,
// WriteText, WriteLine, WriteCoded and field dots. The cursor must stay
// inside 1-80, 1-25 after every step, ASan guards the screen's edges, and
// each WriteText is compared with a plain model of the console (glyphs,
// bell, backspace, line feed, carriage return, wrap and scroll).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/backend.h"
#include "console/console.h"
#include "textio/coded.h"
#include "textio/field.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "%s (cursor %d,%d)\n", what, WhereX(), WhereY());
  std::abort();
}

void CheckCursor() {
  if (WhereX() < 1 || WhereX() > ScreenColumns || WhereY() < 1 || WhereY() > ScreenRows) {
    Fail("cursor outside the screen");
  }
}

// The console as a plain model: a copy of the screen and the cursor.
struct ModelConsole {
  uint8_t screen[ScreenBytes];
  int column, row;

  void LineFeed(uint8_t attr) {
    if (row < ScreenRows) {
      ++row;
      return;
    }
    std::memmove(screen, screen + 160, ScreenBytes - 160);
    for (int i = ScreenBytes - 160; i < ScreenBytes; i += 2) {
      screen[i] = ' ';
      screen[i + 1] = attr;
    }
  }
  void Put(uint8_t c, uint8_t attr) {
    if (c == 7) return;
    if (c == 8) {
      if (column > 1) --column;
    } else if (c == 10) {
      LineFeed(attr);
    } else if (c == 13) {
      column = 1;
    } else {
      const int at = ((row - 1) * ScreenColumns + column - 1) * 2;
      screen[at] = c;
      screen[at + 1] = attr;
      if (++column > ScreenColumns) {
        column = 1;
        LineFeed(attr);
      }
    }
  }
};

void WriteTextAgainstModel(const std::string& text) {
  static ModelConsole model;
  std::memcpy(model.screen, ScreenBuffer, ScreenBytes);
  model.column = WhereX();
  model.row = WhereY();
  for (char c : text) model.Put(static_cast<uint8_t>(c), TextAttr);

  WriteText(text);

  if (model.column != WhereX() || model.row != WhereY()) Fail("WriteText left the cursor elsewhere");
  if (std::memcmp(model.screen, ScreenBuffer, ScreenBytes) != 0) Fail("WriteText drew other cells");
}

enum Step { Goto, Text, Line, Coded, Colour, Background, Clear, Dots, StepCount };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  ResetConsole();
  CachedAttr = 0;

  while (input.remaining_bytes() > 0) {
    switch (input.ConsumeIntegralInRange<int>(0, StepCount - 1)) {
      case Goto: {
        const int column = input.ConsumeIntegralInRange<int>(-3, 84);
        const int row = input.ConsumeIntegralInRange<int>(-3, 29);
        GotoXY(column, row);
        break;
      }
      case Text:
        WriteTextAgainstModel(input.ConsumeRandomLengthString(400));
        break;
      case Line:
        WriteLine(input.ConsumeRandomLengthString(400));
        break;
      case Coded:
        WriteCoded(input.ConsumeRandomLengthString(400));
        // The coded writer always ends by selecting palette code 1.
        if (CachedAttr != CodePalette[1]) Fail("WriteCoded left another cached attribute");
        break;
      case Colour:
        SetTextColor(input.ConsumeIntegral<uint8_t>());
        break;
      case Background:
        SetTextBackground(input.ConsumeIntegral<uint8_t>());
        break;
      case Clear:
        ClearScreen();
        break;
      case Dots: {
        const int column = WhereX(), row = WhereY();
        DrawFieldDots(input.ConsumeIntegralInRange<int>(-5, 300));
        // The cursor goes back to where the dots began, even after a scroll.
        if (WhereX() != column || WhereY() != row) Fail("DrawFieldDots did not come back");
        break;
      }
    }
    CheckCursor();
  }
  return 0;
}
