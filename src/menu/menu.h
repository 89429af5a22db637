// The main menu: a box of seven items over a random backdrop.
#pragma once

#include <cstdint>
#include <string_view>

// The backdrop on display, 1-6; 0 before the first one is shown.
extern int16_t CurrentBackdrop;

void WriteAt(std::string_view text, uint8_t foreground, uint8_t background, int column, int row);
void DrawMenu(int column, int itemRow, int selected);
void ShowBackdrop(bool keepCurrent);
// The whole program between start-up and exit.
void RunMainMenu();
// The way out: the exit screen, the application file closed complete, a
// second's pause, the cursor to the bottom row.
void ExitSequence();
