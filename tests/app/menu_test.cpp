#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/headless.h"
#include "console/keydecoder.h"
#include "menu/menu.h"
#include "screens/screens.h"
#include "test_support.h"

using headless::AttrAt;
using headless::CharAt;
using namespace std::string_literals;

namespace {

constexpr int BoxLeft = 24, BoxRight = 54, BoxTop = 7, BoxBottom = 19;

bool InsideBox(int column, int row) {
  return column >= BoxLeft && column <= BoxRight && row >= BoxTop && row <= BoxBottom;
}

// The item drawn white on cyan; 0 when none is.
int HighlightedItem() {
  int found = 0;
  for (int item = 1; item <= 7; ++item) {
    bool lit = true;
    for (int column = BoxLeft; column <= BoxRight; ++column) lit &= AttrAt(column, 9 + item) == 0x3F;
    if (lit) found = found ? -1 : item;
  }
  return found;
}

bool BoxIsDrawn() {
  return CharAt(BoxLeft, BoxTop) == 0xDF && AttrAt(BoxRight, BoxTop) == 0x7F &&
         CharAt(BoxLeft, BoxBottom) == 0xDC && AttrAt(BoxRight, BoxBottom) == 0x78;
}

// Every cell outside the box (or every cell, without the box) is what the
// current backdrop draws over a cleared screen.
void ExpectBackdropAround(bool boxDrawn) {
  uint8_t shown[ScreenBytes];
  std::memcpy(shown, ScreenBuffer, ScreenBytes);
  ShowBackdrop(true);
  for (int row = 1; row <= ScreenRows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      if (boxDrawn && InsideBox(column, row)) continue;
      int at = CellOffset(column, row);
      ASSERT_EQ(shown[at], ScreenBuffer[at]) << "column " << column << " row " << row;
      // A blank's foreground cannot be seen: only its background counts.
      uint8_t mask = shown[at] == ' ' ? 0x70 : 0xFF;
      ASSERT_EQ(shown[at + 1] & mask, ScreenBuffer[at + 1] & mask) << "column " << column << " row " << row;
    }
  }
  std::memcpy(ScreenBuffer, shown, ScreenBytes);
}

// Backdrop numbers the seeded random source will give, in order.
std::vector<int> BackdropSequence(int count) {
  headless::Start();
  std::vector<int> sequence;
  for (int i = 0; i < count; ++i) sequence.push_back(Random(6) + 1);
  return sequence;
}

struct MenuCase {
  const char* name;
  std::string keys;  // after the Enter that leaves the start screen
  int highlighted;   // 0: the box is not drawn (backdrop view)
  int backdropDraw;  // which random draw shows now: 1 the first, 2 after one F2
};

const MenuCase MenuCases[] = {
    {"first appearance selects item 1", "", 1, 1},
    {"Down moves down", "\0P"s, 2, 1},
    {"Up on item 1 wraps to 7", "\0H"s, 7, 1},
    {"minus on item 1 wraps to 7", "-", 7, 1},
    {"Space and plus move down and 7 wraps to 1", "7 ", 1, 1},
    {"plus moves down", "++", 3, 1},
    {"Esc selects Exit without running it", "\x1b", 7, 1},
    {"Esc twice changes nothing more", "\x1b\x1b", 7, 1},
    {"a digit selects without running", "3", 3, 1},
    {"8, 9 and 0 change nothing", "2890", 2, 1},
    {"H acts like Up and P like Down", "PPH", 2, 1},
    {"lower-case h and p change nothing", "hp", 1, 1},
    {"Ctrl+C changes nothing", "\x03", 1, 1},
    {"an extended key's 0 only redraws", "4\0"s, 4, 1},
    {"F1 shows the backdrop alone", "\0;"s, 0, 1},
    {"semicolon acts like F1", ";", 0, 1},
    {"Enter ends the F1 view without running the item", "\0;\r"s, 1, 1},
    {"Down ends the F1 view and then moves the selection", "\0;\0P"s, 2, 1},
    {"F2 shows a new random backdrop", "2\0<"s, 2, 2},
    {"less-than acts like F2", "<", 1, 2},
};

class MainMenu : public ProgramTest {};

}  // namespace

TEST_F(MainMenu, KeyScripts) {
  const std::vector<int> draws = BackdropSequence(3);
  for (const MenuCase& c : MenuCases) {
    SCOPED_TRACE(c.name);
    headless::Start("\r" + c.keys);
    CurrentBackdrop = 0;
    EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);
    EXPECT_EQ(CurrentBackdrop, draws[c.backdropDraw - 1]);
    if (c.highlighted == 0) {
      EXPECT_FALSE(BoxIsDrawn());
      ExpectBackdropAround(false);
    } else {
      EXPECT_TRUE(BoxIsDrawn());
      EXPECT_EQ(HighlightedItem(), c.highlighted);
      ExpectBackdropAround(true);
    }
    EXPECT_FALSE(FileExists("yox-ansi.app"));
  }
}

// Text typed in the menu on a UTF-8 terminal (the local one, or a door's
// caller with --utf8) is one key at the most per character, whatever the
// code page lacks: item 4, a character, Enter.
TEST_F(MainMenu, TypedCharacterIsOneKeyAtMost) {
  const std::pair<const char*, const char*> cases[] = {
      {"\u2190", "yox-musc.app"},  // left arrow: "<" shows another backdrop
      {"\u2192", "yox-musc.app"},  // right arrow: ">" does nothing
      {"\u2026", "yox-musc.app"},  // ellipsis: "."
      {"\u2122", "yox-musc.app"},  // trade mark: "?"
      {"\u2013", "yox-code.app"},  // en dash: "-", one step up
      {"\u2014", "yox-code.app"},  // em dash: "-", one step up, not two
  };
  for (const auto& [typed, opened] : cases) {
    SCOPED_TRACE(typed);
    KeyDecoder decoder(KeyCharset::Utf8);
    std::string keys = "\r4";
    decoder.Feed(typed);
    decoder.TakeKeys(keys);
    headless::Start(keys + "\r");
    EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);  // in the form's first field
    EXPECT_TRUE(FileExists(opened));
    for (const char* other : {"yox-code.app", "yox-musc.app"}) {
      if (std::string(other) != opened) {
        EXPECT_FALSE(FileExists(other)) << other;
      }
    }
    CloseApplicationFile();  // an open file cannot be removed everywhere
    std::filesystem::remove(opened);
  }
}

TEST_F(MainMenu, BoxTextsAndColours) {
  headless::Start();
  DrawMenu(24, 10, 3);
  EXPECT_EQ(headless::RowText(8, 24, 54), "        yOX Applications       ");
  EXPECT_EQ(headless::RowText(12, 24, 54), " 3. Apply as a Coder           ");
  EXPECT_EQ(headless::RowText(18, 24, 54), " F1- View Ansi/F2- Switch ansi ");
  EXPECT_EQ(headless::RowText(9, 24, 54), "  " + std::string(27, '\xC4') + "  ");
  EXPECT_EQ(AttrAt(24, 9), 0x78);
  EXPECT_EQ(AttrAt(24, 17), 0x78);
  EXPECT_EQ(AttrAt(30, 11), 0x7F);
  EXPECT_EQ(AttrAt(54, 12), 0x3F);
  EXPECT_EQ(CharAt(23, 10), ' ');  // nothing outside the box
  EXPECT_EQ(AttrAt(55, 10), 0x07);

  DrawMenu(24, 10, 0);  // out of range: no highlight
  EXPECT_EQ(AttrAt(30, 12), 0x7F);
}

TEST_F(MainMenu, StartUpOrder) {
  headless::Start();
  EXPECT_THROW(RunMainMenu(), headless::KeyScriptExhausted);
  // Waiting at the prompt on the start screen, cursor hidden.
  EXPECT_EQ(CursorStart, 9);
  EXPECT_EQ(CursorEnd, 0);
  EXPECT_EQ(headless::RowText(24, 1, 13), "Press [ENTER]");
  EXPECT_EQ(CurrentBackdrop, 0);
  uint8_t shown[ScreenBytes];
  std::memcpy(shown, ScreenBuffer, ScreenBytes);
  ShowScreen(IntroScreen);
  EXPECT_EQ(0, std::memcmp(shown + CellOffset(1, 1), ScreenBuffer, CellOffset(1, 24)));
}

TEST_F(MainMenu, ExitBeforeAnyFormCreatesNoFileAndWaitsOneSecond) {
  headless::Start("\r\x1b\r");
  RunMainMenu();
  EXPECT_EQ(headless::KeysLeft(), 0u);
  EXPECT_TRUE(std::filesystem::is_empty(directory_));
  EXPECT_EQ(headless::VirtualMillis(), 13u * 5u + 1000u);  // the prompt's wipe, then the exit pause
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 25);
  uint8_t shown[ScreenBytes];
  std::memcpy(shown, ScreenBuffer, ScreenBytes);
  ShowScreen(ExitScreen);
  EXPECT_EQ(0, std::memcmp(shown, ScreenBuffer, ScreenBytes));
}
