// The system-error bar: a failed disk operation is put to the user on row 25
// with Enter to retry and Esc to cancel; the row and cursor come back after.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A piece of text on a bar in its own attribute.
struct BarPiece {
  std::string_view text;
  uint8_t attr;
};

// White on red, the colour of every bar on row 25.
constexpr uint8_t BarAttr = 0x4F;
constexpr uint8_t BarKeyNameAttr = 0x4E;  // yellow on red, for key names

// The answer of a bar that only tells: any key goes on.
inline constexpr BarPiece AnyKeyContinue[] = {{"Any key", BarKeyNameAttr}, {" Continue", BarAttr}};

// Fills row 25 of ScreenBuffer with a bar: the description from column 2,
// the answers ending in column 79.
void DrawBottomBar(std::string_view description, std::span<const BarPiece> answers);

// What a bar covers: row 25 and the cursor shape, which is hidden while a bar
// is shown.
struct BottomRowSave {
  uint8_t cells[80 * 2];
  uint8_t cursorStart;
  uint8_t cursorEnd;
};
// Saves row 25 and the cursor shape, then hides the cursor.
void SaveBottomRow(BottomRowSave& save);
void RestoreBottomRow(const BottomRowSave& save);

// Shows the bar with a one-line description; true means retry.
bool AskRetryOrCancel(std::string_view description);
// Shows the bar with a one-line description until a key, which does nothing
// else.
void TellOnBar(std::string_view description);
