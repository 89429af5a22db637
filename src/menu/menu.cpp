/*
 * Runs the main menu: after the intro screen, a seven-item box is drawn over a randomly chosen
 * backdrop and redrawn after every key. RunMainMenu keeps the selection from 1 to 7 and turns each
 * key byte into a MenuAction through ActionOf. Digits and arrows only move the highlight; Enter
 * runs the highlighted application, or the exit sequence on item 7. CurrentBackdrop is the shared
 * state: ShowBackdrop sets it, and with keepCurrent it redraws the same backdrop.
 */
#include "menu/menu.h"

#include <string>

#include "console/console.h"
#include "forms/appfile.h"
#include "forms/forms.h"
#include "screens/screens.h"
#include "textio/prompt.h"

int16_t CurrentBackdrop = 0;

namespace {

// Item 1 sits at column 24, row 10. With three lines above it, the box's top edge is on row 7 and
// its bottom edge on row 19.
constexpr int MenuColumn = 24;
constexpr int MenuItemRow = 10;
constexpr int ExitItem = 7;
constexpr int BackdropCount = 6;
constexpr uint8_t White = 15, LightGrey = 7, DarkGrey = 8, Cyan = 3;

struct MenuLine {
  std::string_view text;  // 31 characters
  uint8_t foreground;
};

// Each box line is 31 characters wide: the separator is 2 + 27 + 2.
const std::string Separator = "  " + std::string(27, '\xC4') + "  ";
const std::string TopEdge(31, '\xDF');
const std::string BottomEdge(31, '\xDC');

// The box from its top edge (three rows above item 1) to its bottom edge.
const MenuLine BoxLines[] = {
    {TopEdge, White},
    {"        yOX Applications       ", White},
    {Separator, DarkGrey},
    {" 1. Apply as an Ansi Artist    ", White},
    {" 2. Apply as a VGA/RIP Artist  ", White},
    {" 3. Apply as a Coder           ", White},
    {" 4. Apply as a Musician        ", White},
    {" 5. Apply as a Writer          ", White},
    {" 6. Apply as a Courier         ", White},
    {" 7. Exit                       ", White},
    {Separator, DarkGrey},
    {" F1- View Ansi/F2- Switch ansi ", White},
    {BottomEdge, DarkGrey},
};
// The number of BoxLines entries before item 1; DrawMenu uses it both to place the box's first row
// and to find an item's line.
constexpr int LinesAboveItems = 3;

// What a key byte does to the selection.
enum class MenuAction { None, Up, Down, Select, ChooseExit, ViewBackdrop, SwitchBackdrop, Run };

struct KeyBinding {
  uint8_t key;
  MenuAction action;
};

// Bytes are taken alone: an extended key's code acts like the character of
// the same value (Up is 72 like "H", F1 is 59 like ";").
constexpr KeyBinding MenuKeys[] = {
    {13, MenuAction::Run},           {27, MenuAction::ChooseExit},
    {' ', MenuAction::Down},         {'+', MenuAction::Down},
    {'-', MenuAction::Up},           {59, MenuAction::ViewBackdrop},
    {60, MenuAction::SwitchBackdrop}, {72, MenuAction::Up},
    {80, MenuAction::Down},
};

MenuAction ActionOf(uint8_t key) {
  // Digits are checked before the bindings; the caller takes the item number from the key byte
  // itself.
  if (key >= '1' && key <= '7') return MenuAction::Select;
  for (const KeyBinding& binding : MenuKeys) {
    if (binding.key == key) return binding.action;
  }
  return MenuAction::None;
}

// Keeps the selection within 1-7 by wrapping: Up from 1 gives 0, which becomes 7, and Down from 7
// gives 8, which becomes 1.
int Wrapped(int selection) {
  if (selection > ExitItem) return 1;
  if (selection < 1) return ExitItem;
  return selection;
}

void StartUp() {
  SetCursorShape(9, 0);
  Randomize();
  ShowScreen(IntroScreen);
  PressEnterPrompt();
  ShowBackdrop(false);
}

void ViewBackdropAlone(int selection) {
  ShowBackdrop(true);
  GetKey();  // any key ends the view; its byte is discarded
  // The backdrop view covered the box, so it is drawn again with the same selection.
  DrawMenu(MenuColumn, MenuItemRow, selection);
}

}  // namespace

void ExitSequence() {
  ShowScreen(ExitScreen);
  CloseApplicationFile();
  Delay(1000);
  GotoXY(1, 25);
}

void WriteAt(std::string_view text, uint8_t foreground, uint8_t background, int column, int row) {
  GotoXY(column, row);
  SetTextColor(foreground);
  SetTextBackground(background);
  WriteText(text);
}

void DrawMenu(int column, int itemRow, int selected) {
  int row = itemRow - LinesAboveItems;
  for (const MenuLine& line : BoxLines) WriteAt(line.text, line.foreground, LightGrey, column, row++);
  // The whole box is drawn on light grey first, then only the selected item's line is drawn again
  // in white on cyan. For selected 3 that is BoxLines[5] on row 12; any value outside 1-7 leaves
  // no item highlighted.
  if (selected >= 1 && selected <= ExitItem) {
    WriteAt(BoxLines[LinesAboveItems + selected - 1].text, White, Cyan, column,
            itemRow + selected - 1);
  }
}

void ShowBackdrop(bool keepCurrent) {
  // A new number is drawn only when not keeping the current one. If BackdropScreen does not know
  // the number, nothing is decoded and the screen stays cleared.
  if (!keepCurrent) CurrentBackdrop = static_cast<int16_t>(Random(BackdropCount) + 1);
  SetTextBackground(0);
  ClearScreen();
  if (const CrunchedScreen* backdrop = BackdropScreen(CurrentBackdrop)) {
    DecodeScreen(backdrop->bytes, ScreenBuffer, backdrop->length);
  }
}

void RunMainMenu() {
  StartUp();
  int selection = 1;
  bool finished = false;
  while (!finished) {
    DrawMenu(MenuColumn, MenuItemRow, selection);
    uint8_t key = GetKey();
    MenuAction action = ActionOf(key);
    switch (action) {
      // Escape only moves the highlight to Exit; Enter is still needed to leave.
      case MenuAction::ChooseExit: selection = ExitItem; break;
      case MenuAction::ViewBackdrop: ViewBackdropAlone(selection); break;
      case MenuAction::SwitchBackdrop:
        ShowBackdrop(false);
        DrawMenu(MenuColumn, MenuItemRow, selection);
        break;
      case MenuAction::Up: selection = Wrapped(selection - 1); break;
      case MenuAction::Down: selection = Wrapped(selection + 1); break;
      case MenuAction::Select: selection = key - '0'; break;
      case MenuAction::Run:
        if (selection == ExitItem) {
          ExitSequence();
          finished = true;
        } else {
          RunApplication(selection);
          // The application's screens replaced the backdrop, so a new one is drawn, and the next
          // pass of the loop puts the menu over it.
          ShowBackdrop(false);
        }
        break;
      case MenuAction::None: break;
    }
  }
}
