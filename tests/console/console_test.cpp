/*
 * Tests of the console layer run against the headless screen, on an 80 by 25 grid addressed from
 * 1. A table of cases each runs one action and then checks characters, attributes and the cursor
 * through CharAt, AttrAt, WhereX and WhereY. The tests that follow cover Delay on a virtual clock,
 * keys read from a script, and Random's repeatability. Each case and each test begins with its own
 * headless::Start().
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/console.h"
#include "console/headless.h"

using headless::AttrAt;
using headless::CharAt;

namespace {

// The action and the check are kept apart so that one loop can run every case the same way: reset,
// act, then check.
struct ConsoleCase {
  const char* name;
  std::function<void()> act;
  std::function<void()> check;
};

void ExpectCursor(int column, int row) {
  EXPECT_EQ(WhereX(), column);
  EXPECT_EQ(WhereY(), row);
}

// In the colour cases, blink is bit 0x80 and the background sits above it. For example, 0x30 with
// SetTextColor(0x1E) keeps background 3, takes foreground E and sets blink, giving 0xBE.
// SetTextBackground(0x0C) on 0x8E gives 0xCE, since its high bit lands on blink.
const ConsoleCase ConsoleCases[] = {
    {"text advances the cursor in TextAttr",
     [] { TextAttr = 0x1E; GotoXY(5, 3); WriteText("Hi"); },
     [] { EXPECT_EQ(CharAt(5, 3), 'H'); EXPECT_EQ(AttrAt(6, 3), 0x1E); ExpectCursor(7, 3); }},
    {"column 80 wraps to the next row",
     [] { GotoXY(80, 3); WriteText("ab"); },
     [] { EXPECT_EQ(CharAt(80, 3), 'a'); EXPECT_EQ(CharAt(1, 4), 'b'); ExpectCursor(2, 4); }},
    {"column 80 of row 25 scrolls with a blank row in TextAttr",
     [] { GotoXY(1, 2); WriteText("top"); TextAttr = 0x4F; GotoXY(80, 25); WriteText("z"); },
     [] { EXPECT_EQ(CharAt(1, 1), 't'); EXPECT_EQ(CharAt(80, 24), 'z');
          EXPECT_EQ(CharAt(1, 25), ' '); EXPECT_EQ(AttrAt(40, 25), 0x4F); ExpectCursor(1, 25); }},
    {"bell moves nothing and rings",
     [] { GotoXY(10, 10); WriteText("\a"); },
     [] { ExpectCursor(10, 10); EXPECT_EQ(CharAt(10, 10), ' '); EXPECT_EQ(headless::Bells(), 1); }},
    {"backspace moves left without erasing",
     [] { GotoXY(10, 10); WriteText("x\b"); },
     [] { ExpectCursor(10, 10); EXPECT_EQ(CharAt(10, 10), 'x'); }},
    {"backspace in column 1 does nothing",
     [] { GotoXY(1, 10); WriteText("\b"); },
     [] { ExpectCursor(1, 10); }},
    {"line feed keeps the column",
     [] { GotoXY(7, 10); WriteText("\n"); },
     [] { ExpectCursor(7, 11); }},
    {"line feed on row 25 scrolls",
     [] { GotoXY(3, 25); WriteText("q"); GotoXY(7, 25); WriteText("\n"); },
     [] { EXPECT_EQ(CharAt(3, 24), 'q'); ExpectCursor(7, 25); }},
    {"carriage return goes to column 1",
     [] { GotoXY(40, 10); WriteText("\r"); },
     [] { ExpectCursor(1, 10); }},
    {"other control bytes and 0 are glyphs",
     [] { GotoXY(1, 1); WriteText(std::string("\0\x1b\x03\x18", 4)); },
     [] { EXPECT_EQ(CharAt(1, 1), 0); EXPECT_EQ(CharAt(2, 1), 27); EXPECT_EQ(CharAt(4, 1), 24);
          ExpectCursor(5, 1); }},
    {"GotoXY outside the screen leaves the cursor",
     [] { GotoXY(9, 9); GotoXY(0, 5); GotoXY(81, 5); GotoXY(5, 0); GotoXY(5, 26); },
     [] { ExpectCursor(9, 9); }},
    {"SetTextColor above 15 sets blink and keeps the background",
     [] { TextAttr = 0x30; SetTextColor(0x1E); },
     [] { EXPECT_EQ(TextAttr, 0xBE); }},
    {"SetTextColor below 16 clears blink",
     [] { TextAttr = 0xB0; SetTextColor(9); },
     [] { EXPECT_EQ(TextAttr, 0x39); }},
    {"SetTextBackground keeps foreground and blink",
     [] { TextAttr = 0x8E; SetTextBackground(0x0C); },
     [] { EXPECT_EQ(TextAttr, 0xCE); }},
    {"ClearScreen fills with the whole TextAttr and homes the cursor",
     [] { GotoXY(30, 20); TextAttr = 0x9A; ClearScreen(); },
     [] { EXPECT_EQ(AttrAt(1, 1), 0x9A); EXPECT_EQ(AttrAt(80, 25), 0x9A); EXPECT_EQ(CharAt(40, 12), ' ');
          ExpectCursor(1, 1); }},
};

}  // namespace

// Failures are tagged with the case's name. A fresh Start before each case means the single bell
// expected in the bell case is only that case's own.
TEST(Console, Semantics) {
  for (const ConsoleCase& c : ConsoleCases) {
    SCOPED_TRACE(c.name);
    headless::Start();
    c.act();
    c.check();
  }
}

// Delay(0) leaves the clock at 0, while Delay(1000) advances it by exactly 1000. One present is
// counted across both calls.
TEST(Console, DelayWaitsOnTheVirtualClockAndPresents) {
  headless::Start();
  Delay(0);
  EXPECT_EQ(headless::VirtualMillis(), 0u);
  Delay(1000);
  EXPECT_EQ(headless::VirtualMillis(), 1000u);
  EXPECT_EQ(headless::Presents(), 1);
}

// The script comes back one byte per call, so a 0 arrives as a key of its own. Once the script is
// used up, GetKey throws. DropPendingKeys discards the type-ahead but not the scripted 'z'.
TEST(Console, KeysArriveByteByByteAndTypeAheadCanBeDropped) {
  headless::Start(std::string("a\0H", 3));
  EXPECT_EQ(GetKey(), 'a');
  EXPECT_EQ(GetKey(), 0);
  EXPECT_EQ(GetKey(), 'H');
  EXPECT_THROW(GetKey(), headless::KeyScriptExhausted);

  headless::Start("z");
  headless::TypeAhead("xy");
  DropPendingKeys();
  EXPECT_EQ(GetKey(), 'z');
}

// Values stay within 0..5, and each Start gives the same 50-value sequence.
TEST(Console, RandomStaysInRangeAndRepeatsForTheSameSeed) {
  headless::Start();
  std::string first;
  for (int i = 0; i < 50; ++i) {
    int value = Random(6);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 6);
    first += static_cast<char>('0' + value);
  }
  headless::Start();
  std::string second;
  for (int i = 0; i < 50; ++i) second += static_cast<char>('0' + Random(6));
  EXPECT_EQ(first, second);
}
